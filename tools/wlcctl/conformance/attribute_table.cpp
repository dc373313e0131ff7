#include "attribute_table.h"

namespace wlcctl::conformance {

const std::vector<AttributeSpec> &attributeTable() {
    static const std::vector<AttributeSpec> table = {
        {"rxdata", Directory::kDevice, Access::kOpenRead, false,
         "every answer fails with \"Cannot open for read\" (WLC_ERR_IO)"},
        {"txdata", Directory::kDevice, Access::kWrite, false,
         "every send fails with \"Cannot open for write\" (WLC_ERR_IO)"},
        {"rxlen", Directory::kDevice, Access::kRead, false,
         "every answer fails with \"Cannot open for read\" (WLC_ERR_IO)"},
        {"txlen", Directory::kDevice, Access::kWrite, false,
         "every send fails with \"Cannot open for write\" (WLC_ERR_IO)"},
        {"rxdone", Directory::kDevice, Access::kRead, false,
         "every answer wait fails with \"Cannot read\" (WLC_ERR_IO)"},
        {"txdone", Directory::kDevice, Access::kRead, false,
         "every send wait fails with \"Cannot read\" (WLC_ERR_IO)"},
        {"stream", Directory::kDevice, Access::kWrite, true, "requests go out without a stream type"},
        {"serial_number", Directory::kPowerSupply, Access::kRead, false,
         "isDevicePresent fails with \"Failed to open\" (WLC_ERR_IO): no charger is ever present"},
        {"alignment", Directory::kDevice, Access::kRead, false, "getWLCAlignment returns WLC_ERR_INVALID"},
        {"fan_level", Directory::kFanLevel, Access::kRead, true, "getFanLevelHint returns WLC_ERR_NOT_FOUND"},
        {"authtype", Directory::kDevice, Access::kWrite, false,
         "authentication messages fail with WLC_ERR_NOT_FOUND"},
        {"features", Directory::kDevice, Access::kReadWrite, true,
         "getFeature and setFeature return WLC_ERR_NOT_FOUND"},
        {"wpc_ready", Directory::kDevice, Access::kRead, true, "requests go out without the readiness check"},
        {"ccreset", Directory::kDevice, Access::kWrite, false,
         "a wait that runs out cannot reset the channel (\"Cannot open ccreset path\")"},
        {"authstart", Directory::kDevice, Access::kReadWrite, false,
         "setAuthStart starts nothing (\"Cannot open authstart path\")"},
        {"ptmc_id", Directory::kDevice, Access::kRead, false,
         "getPTMC fails with \"Failed to open\" (WLC_ERR_IO)"},
        {"compatibility", Directory::kDevice, Access::kRead, false,
         "getWlcInfo returns WLC_ERR_NOT_SUPPORTED"},
        {"qispec", Directory::kDevice, Access::kRead, false, "getWlcInfo returns WLC_ERR_NOT_SUPPORTED"},
        {"fwupdate_data", Directory::kDevice, Access::kWrite, false,
         "uploadFwUpdateData fails with \"Failed to open\" (WLC_ERR_IO)"},
        {"qiid", Directory::kDevice, Access::kWrite, false,
         "setQiId fails with \"Cannot open for write\" (WLC_ERR_IO)"},
        {"maxpower", Directory::kDevice, Access::kRead, false, "getWlcInfo returns WLC_ERR_NOT_SUPPORTED"},
        {"negopower", Directory::kDevice, Access::kRead, false, "getWlcInfo returns WLC_ERR_NOT_SUPPORTED"},
        {"txlimitreason", Directory::kDevice, Access::kRead, false,
         "getWlcInfo returns WLC_ERR_NOT_SUPPORTED"},
    };
    return table;
}

}  // namespace wlcctl::conformance
