// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

#include "wlcproto.h"

#include <algorithm>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Holds a buffer so that its last byte is the last readable byte of a page:
// the page after it is mapped without access, so reading one byte past the
// buffer ends the test with a fault, with or without sanitizers.
class GuardedBuffer {
public:
    // Places the content at the end of the first page. With 4096-byte pages and 7 bytes of
    // content, data_ is area_ + 4089 and the last byte is at 4095. The content must fit in one
    // page. If mmap() fails, data_ stays null and the test is marked as failed.
    explicit GuardedBuffer(const Bytes &content) {
        // Asked at run time because mprotect() works on whole pages and their size differs between
        // systems.
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void *area = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (area == MAP_FAILED) {
            ADD_FAILURE() << "mmap failed";
            return;
        }
        area_ = static_cast<uint8_t *>(area);
        if (mprotect(area_ + page_, page_, PROT_NONE) != 0) ADD_FAILURE() << "mprotect failed";
        // For empty content this points at the first byte of the closed page, so reading even one
        // byte faults.
        data_ = area_ + page_ - content.size();
        std::copy(content.begin(), content.end(), data_);
    }
    ~GuardedBuffer() {
        if (area_ != nullptr) munmap(area_, 2 * page_);
    }
    // A copy would unmap the same pages a second time.
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;

    const uint8_t *data() const { return data_; }

private:
    size_t page_ = 0;
    uint8_t *area_ = nullptr;
    uint8_t *data_ = nullptr;
};

// Negative, so it can be neither an offset nor a length.
constexpr int kNotWritten = -1;
// No case expects this value as a length, so finding it afterwards means the output was left
// alone.
constexpr uint8_t kLengthSentinel = 0xEE;

// A buffer, the tag to look for, and what each output must hold afterwards. The two outputs are
// judged apart because a value that runs past the end still has its length reported, while the
// value pointer stays unset.
struct TlvCase {
    const char *name;
    Bytes buffer;
    uint8_t tag;
    WlcStatus status;
    int valueOffset;  // where value must point, or kNotWritten
    int valueLength;  // what valueLength must hold, or kNotWritten
};

TEST(PacketTlv, FindsTheFirstItemWithTheTag) {
    // Two items, each a tag, a length and a value: tag 1 with two bytes, then tag 5 with one. Tag
    // 5 is at index 4 and its length at 5, so its value starts at offset 6.
    const Bytes three = {0x01, 0x02, 0xAA, 0xBB, 0x05, 0x01, 0xCC};
    // The search moves from item to item by the stored lengths and does not look for the tag byte
    // by byte. In 01 09 05 00 the 05 belongs to the nine bytes the first item claims, so tag 5 is
    // not found. A bad length is an error only on the item asked for; on one being skipped it ends
    // the search.
    const TlvCase cases[] = {
        {"last item, value ends at the buffer's end", three, 0x05, WLC_OK, 6, 1},
        {"first item", three, 0x01, WLC_OK, 2, 2},
        {"absent tag", three, 0x07, WLC_ERR_NOT_FOUND, kNotWritten, kNotWritten},
        {"tag inside a value is skipped",
         {0x01, 0x02, 0x05, 0x05, 0x07, 0x01, 0xCC},
         0x05,
         WLC_ERR_NOT_FOUND,
         kNotWritten,
         kNotWritten},
        {"empty value at the end", {0x09, 0x00}, 0x09, WLC_OK, 2, 0},
        {"first of two equal tags wins", {0x05, 0x01, 0x11, 0x05, 0x01, 0x22}, 0x05, WLC_OK, 2, 1},
        {"value runs past the end", {0x05, 0x04, 0xAA}, 0x05, WLC_ERR_TLV_LENGTH, kNotWritten, 4},
        {"second item runs past the end",
         {0x01, 0x00, 0x05, 0x03, 0xAA},
         0x05,
         WLC_ERR_TLV_LENGTH,
         kNotWritten,
         3},
        {"skipped value runs past the end",
         {0x01, 0x09, 0x05, 0x00},
         0x05,
         WLC_ERR_NOT_FOUND,
         kNotWritten,
         kNotWritten},
        {"empty buffer", {}, 0x00, WLC_ERR_NOT_FOUND, kNotWritten, kNotWritten},
        // An item cut after its tag byte has no length to report.
        {"cut item with the tag", {0x01, 0x00, 0x05}, 0x05, WLC_ERR_TLV_LENGTH, kNotWritten, kNotWritten},
        {"cut item with another tag", {0x01, 0x00, 0x05}, 0x07, WLC_ERR_NOT_FOUND, kNotWritten, kNotWritten},
        {"one-byte buffer holding the tag", {0x05}, 0x05, WLC_ERR_TLV_LENGTH, kNotWritten, kNotWritten},
        {"one-byte buffer, other tag", {0x06}, 0x05, WLC_ERR_NOT_FOUND, kNotWritten, kNotWritten},
    };
    const uint8_t sentinel = 0;
    for (const TlvCase &c : cases) {
        SCOPED_TRACE(c.name);
        GuardedBuffer buffer(c.buffer);
        // Pointing at a local variable tells an output that was left alone from one set to null.
        const uint8_t *value = &sentinel;
        uint8_t valueLength = kLengthSentinel;
        EXPECT_EQ(getPacketTlv(buffer.data(), c.buffer.size(), c.tag, &value, &valueLength), c.status);
        if (c.valueOffset == kNotWritten) {
            EXPECT_EQ(value, &sentinel);
        } else {
            EXPECT_EQ(value, buffer.data() + c.valueOffset);
        }
        EXPECT_EQ(valueLength, c.valueLength == kNotWritten ? kLengthSentinel : c.valueLength);
    }
}

TEST(PacketTlv, RefusesMissingPointers) {
    const uint8_t items[] = {0x05, 0x01, 0xCC};
    const uint8_t *value = nullptr;
    uint8_t valueLength = 0;
    EXPECT_EQ(getPacketTlv(items, sizeof items, 0x05, nullptr, &valueLength), WLC_ERR_INVALID);
    EXPECT_EQ(getPacketTlv(items, sizeof items, 0x05, &value, nullptr), WLC_ERR_INVALID);
    // A null buffer is refused only when the length says there are bytes in it; with length 0,
    // below, it counts as an empty buffer, where no tag is found.
    EXPECT_EQ(getPacketTlv(nullptr, 3, 0x05, &value, &valueLength), WLC_ERR_INVALID);
    EXPECT_EQ(getPacketTlv(nullptr, 0, 0x05, &value, &valueLength), WLC_ERR_NOT_FOUND);
    // The outputs were shared by all the calls above, so none of them may have written to either.
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(valueLength, 0);
}

}  // namespace
