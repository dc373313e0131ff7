#pragma once

// System properties for the library's Android face on a host, where the C
// library has none and the host's libcutils offers no property_get: a
// table in this process that tests fill, and the property_get that reads it
// (declared by cutils/properties.h), with its rules on a device: at most
// PROPERTY_VALUE_MAX - 1 characters and a NUL are stored, and an unset or
// empty property gives the default.

#ifdef __cplusplus
extern "C" {
#endif

// Sets property @p name to @p value; a null @p value removes it. A value of
// any length is kept, so that a case can show the cut property_get makes.
void wlcHostSetProperty(const char *name, const char *value);

// Removes every property.
void wlcHostClearProperties(void);

#ifdef __cplusplus
}
#endif
