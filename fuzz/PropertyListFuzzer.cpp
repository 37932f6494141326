// Feeds arbitrary bytes to the property-list reader; whatever it accepts must write back in both
// formats and read again, and an XML list it accepts must pass the look at a file's first piece.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/Foundation/PropertyListSerialization.h"
#include "platform/Foundation/PropertyListXMLReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool begins = PropertyListXMLReader::beginsAsPropertyList(text);
    PropertyListFormat format = PropertyListFormat::Binary;
    Result<PropertyList> read = PropertyListSerialization::propertyListWithData({data, size}, &format);
    if (!read) return 0;
    if (format == PropertyListFormat::XML && !begins) std::abort();
    Result<PropertyList::Data> binary =
        PropertyListSerialization::dataWithPropertyList(read.value(), PropertyListFormat::Binary);
    if (!binary) return 0;  // e.g. an unsigned value above INT64_MAX, refused on purpose
    Result<PropertyList> again = PropertyListSerialization::propertyListWithData(binary.value());
    if (!again) std::abort();
    Result<PropertyList::Data> xml =
        PropertyListSerialization::dataWithPropertyList(read.value(), PropertyListFormat::XML);
    if (!xml || !PropertyListSerialization::propertyListWithData(xml.value())) std::abort();
    return 0;
}
