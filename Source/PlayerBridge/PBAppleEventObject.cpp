/*
 * Wraps one object specifier of the player's scripting interface and turns property, element and
 * search operations into Apple Events built from build-syntax text templates. Each request picks a
 * template and fills its '@' placeholders with descriptors, in the order the placeholders appear
 * in the text. It addresses the event to whatever target currentTarget resolves at that moment,
 * then sends it either waiting for a reply or without one. Decoders read the reply's direct
 * parameter as an integer, enumeration, text, file URL, path or date and return a failure value
 * instead of raising. Encoders build a typed descriptor and hand it to setPropertyWithValue; both
 * send paths assert they run on the main thread.
 */
#include "Source/PlayerBridge/PBAppleEventObject.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "Source/PlayerBridge/PBLog.h"
#include "Source/PlayerBridge/PBRequestBatch.h"
#include "Source/PlayerBridge/PlayerLocator.h"
#include "platform/AppleEvents/AESend.h"
#include "platform/AppleEvents/AETextEncoding.h"
#include "platform/Carbon/FileReference.h"
#include "platform/Foundation/MainThreadCheck.h"

namespace {

// Returned by getPropertyAsEnumForDesc only when no reply came back at all. It is kept apart from
// kStateStopped, which that method returns when a reply arrived but its direct parameter could not
// be read as an enumeration.
constexpr UInt32 kEnumRequestFailed = 0xFFFFFFFF;
constexpr UInt32 kStateStopped = fourCC("kPSS");

// Short alias that keeps the templates below readable; it yields the code's four characters.
std::string code(OSType c) {
    return PBAppleEventObject::stringForOSType(c);
}

// The direct parameter's bytes read as `type`, sized by the parameter's own size first and by
// the coerced size when that is larger, so nothing is cut and nothing is read past.
std::optional<std::vector<uint8_t>> directBytes(const AppleEvent& reply, DescType type, const char* sizeText,
                                                const char* readText) {
    DescType ownType = 0;
    Size size = 0;
    if (OSErr err = AESizeOfParam(&reply, keyDirectObject, &ownType, &size); err != noErr) {
        NullLog(sizeText, err);
        return std::nullopt;
    }
    // One byte more than the reported size, so the first read normally fits. AEGetParamPtr reports
    // in actual the full size of the coerced data even when it copied less, and the check below
    // relies on that.
    std::vector<uint8_t> buffer(static_cast<size_t>(size) + 1);
    Size actual = 0;
    OSErr err = AEGetParamPtr(&reply, keyDirectObject, type, nullptr, buffer.data(),
                              static_cast<Size>(buffer.size()), &actual);
    // A coercion can need more room than the parameter's own size. For example, a 10-byte char
    // reply coerced to 20 bytes of UTF-16 overflows an 11-byte buffer, so the buffer grows to the
    // reported size and the read is repeated.
    if (err == noErr && actual > static_cast<Size>(buffer.size())) {
        buffer.resize(static_cast<size_t>(actual));
        err = AEGetParamPtr(&reply, keyDirectObject, type, nullptr, buffer.data(),
                            static_cast<Size>(buffer.size()), &actual);
    }
    if (err != noErr) {
        NullLog(readText, err);
        return std::nullopt;
    }
    // Trims the buffer to the bytes actually written; the clamp keeps a negative or oversized
    // count from growing it past what was read.
    buffer.resize(static_cast<size_t>(std::clamp<Size>(actual, 0, static_cast<Size>(buffer.size()))));
    return buffer;
}

// Text of bytes that must be 7-bit; anything else is no text.
std::optional<std::string> asciiText(const uint8_t* bytes, size_t size) {
    // Bytes are copied unchanged and judged by UTF-8 rules, so input that is not valid UTF-8 gives
    // nullopt rather than altered text.
    std::string text(reinterpret_cast<const char*>(bytes), size);
    if (!IsValidUTF8(text)) return std::nullopt;
    return text;
}

}  // namespace

PBAppleEventObject::PBAppleEventObject() = default;

// targetProcessID stays 0, so currentTarget looks for a running player at each send and falls back
// to applCode only when none is found.
PBAppleEventObject::PBAppleEventObject(AEDesc descriptor, OSType applCode)
    : refDescriptor(std::move(descriptor)), targetApplCode(applCode) {}

// targetApplCode keeps its default signature; a nonzero processID sends every event to that one
// process, while 0 behaves like the other constructor.
PBAppleEventObject::PBAppleEventObject(AEDesc descriptor, SInt32 processID)
    : refDescriptor(std::move(descriptor)), targetProcessID(processID) {}

PBAppleEventObject::~PBAppleEventObject() = default;

AETarget PBAppleEventObject::currentTarget() const {
    // Looked up at every send: the player may have quit and started again since this object
    // was made, and the bridge's objects live as long as the application.
    const SInt32 processID = targetProcessID != 0 ? targetProcessID : PBRunningPlayerProcessID();
    // Example: with no fixed id and a running player with id 512, the event goes to kpid 512. With
    // no player running, it goes by signature with targetApplCode.
    if (processID != 0) return {typeKernelProcessID, static_cast<UInt32>(processID)};
    return {typeApplSignature, targetApplCode};
}

UniqueHandle PBAppleEventObject::newAliasHandleWithPath(const std::string& path) {
    if (path.empty()) return {};
    std::error_code error;
    // Relative paths resolve against the current working directory; if that fails, the result is
    // an empty handle.
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return {};
    FSRef ref;
    // FSPathMakeRef fails for a path that names no existing item, which also gives an empty
    // handle.
    if (FSPathMakeRef(absolute.string(), &ref) != noErr) return {};
    const std::vector<uint8_t> alias = AliasDataFromPath(ref.path);
    Handle handle = nullptr;
    // An empty alias and a failed copy into a new handle both give an empty handle; on success,
    // ownership of the handle passes to the UniqueHandle.
    if (alias.empty() || PtrToHand(alias.data(), &handle, static_cast<Size>(alias.size())) != noErr)
        return {};
    return UniqueHandle(handle);
}

// Most significant byte first, so fourCC("hook") becomes "hook"; the bytes are not checked for
// being printable.
std::string PBAppleEventObject::stringForOSType(OSType c) {
    return {static_cast<char>(c >> 24), static_cast<char>(c >> 16), static_cast<char>(c >> 8),
            static_cast<char>(c)};
}

// --- Templates ---

std::string PBAppleEventObject::eventParameterStringForCountElementsOfClass(OSType objectClass) {
    // The direct object '----' is the '@' descriptor, i.e. the container, and kocl names the class
    // whose elements are counted.
    return "kocl:type(" + code(objectClass) + ") , '----':@";
}

std::string PBAppleEventObject::eventParameterStringForDeleteElementsOfClass(OSType objectClass) {
    // abso('all ') selects every element of the class inside the '@' container in one event.
    return "'----':obj { form:indx, want:type(" + code(objectClass) + "), seld:abso('all '), from:@ }";
}

// index goes into seld unchanged, so it must already be 1-based; the request methods add 1 to
// their 0-based index.
std::string PBAppleEventObject::eventParameterStringForElementOfClass(OSType objectClass, int index) {
    return "'----':obj { form:indx, want:type(" + code(objectClass) + "), seld:" + std::to_string(index) +
           ", from:@ }";
}

std::string PBAppleEventObject::eventParameterStringForProperty(OSType property) {
    return "'----':obj { form:prop, want:type(prop), seld:type(" + code(property) + "), from:@ }";
}

std::string PBAppleEventObject::eventParameterStringForSettingProperty(OSType property) {
    // Two placeholders in text order: data takes the new value first, then from takes the
    // container, so callers pass value before object.
    return "data:@, '----':obj { form:prop, want:type(prop), seld:type(" + code(property) + "), from:@ }";
}

std::string PBAppleEventObject::eventParameterStringForSettingElementOfClass(OSType objectClass, int index) {
    return "data:@, '----':obj { form:indx, want:type(" + code(objectClass) +
           "), seld:" + std::to_string(index) + ", from:@ }";
}

std::string PBAppleEventObject::eventParameterStringForSettingPropertyOfElementOfClass(OSType property,
                                                                                       OSType objectClass,
                                                                                       int index) {
    // A nested specifier for a property of the index-th element of the container. Its placeholders
    // are again the value, then the container.
    return "data:@, '----':obj { form:prop, want:type(prop), seld:type(" + code(property) +
           "), from:obj { form:indx, want:type(" + code(objectClass) + "), seld:" + std::to_string(index) +
           ", from:@ }}";
}

namespace {

// A whose-test: elements of objectClass in the '@' container whose property, read from exmn() (the
// element being examined), compares equal ('relo:=') to value. value is spliced into the text as
// given.
std::string testTemplate(OSType objectClass, OSType property, const std::string& value) {
    return "obj { form:test, want:type(" + code(objectClass) +
           "), from:@, seld:cmpd{relo:=, 'obj1': obj{ form:prop, want:type(prop), seld:type(" +
           code(property) + "), from:exmn()}, obj2:" + value + "}}";
}

}  // namespace

std::string PBAppleEventObject::eventParameterStringForTestObjectForPropertyForIntValue(OSType objectClass,
                                                                                        OSType property,
                                                                                        int value) {
    // The integer is written into the template as literal text.
    return testTemplate(objectClass, property, std::to_string(value));
}

std::string PBAppleEventObject::eventParameterStringForTestObjectForPropertyForStringValue(
    OSType objectClass, OSType property, const std::string& value) {
    // The value is written in as a quoted string literal without any escaping.
    return testTemplate(objectClass, property, "\"" + value + "\"");
}

std::string PBAppleEventObject::eventParameterStringForTestObjectForProperty(OSType objectClass,
                                                                             OSType property) {
    // Leaves obj2 as a second placeholder, so the compared value travels as a descriptor. It is
    // passed after the container's descriptor, because the test's from:@ comes first in the text.
    return testTemplate(objectClass, property, "@");
}

std::string PBAppleEventObject::eventParameterStringForSearchingType(OSType objectClass,
                                                                     const std::string& test) {
    // abso('any ') asks for one matching element. The test text becomes the container, so its
    // placeholders are the only ones this template has.
    return "'----':obj { form:indx, want:type(" + code(objectClass) + "), seld:'abso'('any '), from:" + test +
           " }";
}

// --- Sending ---

void PBAppleEventObject::logBuild(OSStatus err) {
    // Successful builds are not logged.
    if (err != noErr) NullLog("Error creating Apple Event: %d", err);
}

OSStatus PBAppleEventObject::awaitReply(const AppleEvent& event, AppleEvent* reply, AESendMode mode) {
    assertMainThread();
    // PBRequestBatch::await picks the tick budget: kReplyTimeout, or less inside a batch. The
    // lambda sends with whatever budget it is given.
    return PBRequestBatch::await(kReplyTimeout,
                                 [&](SInt32 ticks) { return AESendMessage(&event, reply, mode, ticks); });
}

std::unique_ptr<AppleEvent> PBAppleEventObject::sendAwaitingReply(const AppleEvent& event, AESendMode mode) {
    // Allocated before sending so AESendMessage can fill it. On failure it is dropped and null is
    // returned, so callers only ever see replies from sends that succeeded.
    auto reply = std::make_unique<AppleEvent>();
    if (OSStatus err = awaitReply(event, reply.get(), mode); err != noErr) {
        NullLog("Error sending Apple Event: %d", err);
        return nullptr;
    }
    return reply;
}

bool PBAppleEventObject::sendWithoutReply(const AppleEvent& event, AESendMode mode) {
    assertMainThread();
    // AESendMessage needs a reply argument, but with the no-reply mode nothing is awaited and this
    // reply is never read.
    AppleEvent reply;
    // Only a failure to hand the event over is reported here; errors the player raises while
    // handling it never reach this method.
    if (OSStatus err = AESendMessage(&event, &reply, mode, kAEDefaultTimeout); err != noErr) {
        NullLog("Error sending Apple Event: %d", err);
        return false;
    }
    return true;
}

// --- Requests ---

std::unique_ptr<AppleEvent> PBAppleEventObject::getPropertyOfTypeForObject(OSType property,
                                                                           const AEDesc& object) const {
    // A get-data event on the named property of object, which need not be this object's own
    // specifier.
    return request(kCoreEventClass, kAEGetData, eventParameterStringForProperty(property), object);
}

std::unique_ptr<AppleEvent> PBAppleEventObject::getPropertyOfType(OSType property) const {
    return getPropertyOfTypeForObject(property, refDescriptor);
}

bool PBAppleEventObject::setPropertyWithValueForObject(const AEDesc& value, OSType property,
                                                       const AEDesc& object) const {
    AppleEvent event;
    // Value before object, matching the order of the template's placeholders.
    if (buildEvent(kCoreEventClass, kAESetData, &event, eventParameterStringForSettingProperty(property),
                   value, object) != noErr)
        return false;
    return sendWithoutReply(event);
}

bool PBAppleEventObject::setPropertyWithValue(const AEDesc& value, OSType property) const {
    return setPropertyWithValueForObject(value, property, refDescriptor);
}

SInt32 PBAppleEventObject::getCountOfElementsOfClass(OSType objectClass) const {
    const auto reply = request(kCoreEventClass, kAECountElements,
                               eventParameterStringForCountElementsOfClass(objectClass), refDescriptor);
    // Both a missing reply and an unreadable count yield -1.
    if (!reply) return -1;
    SInt32 count = -1;
    if (OSErr err =
            AEGetParamPtr(reply.get(), keyDirectObject, typeSInt32, nullptr, &count, sizeof count, nullptr);
        err != noErr) {
        NullLog("Unable to get parameter of reply: %d", err);
        return -1;
    }
    return count;
}

std::unique_ptr<AppleEvent> PBAppleEventObject::deleteAllElementsOfClass(OSType objectClass) const {
    return request(kCoreEventClass, kAEDelete, eventParameterStringForDeleteElementsOfClass(objectClass),
                   refDescriptor);
}

std::unique_ptr<AppleEvent> PBAppleEventObject::deleteElement(int index, OSType objectClass) const {
    // Example: index 0 becomes seld:1, the first element.
    return request(kCoreEventClass, kAEDelete, eventParameterStringForElementOfClass(objectClass, index + 1),
                   refDescriptor);
}

std::unique_ptr<AppleEvent> PBAppleEventObject::getElementOfClass(OSType objectClass, int index) const {
    return request(kCoreEventClass, kAEGetData, eventParameterStringForElementOfClass(objectClass, index + 1),
                   refDescriptor);
}

std::unique_ptr<AppleEvent> PBAppleEventObject::getElementOfClassByKeyWithIntValue(OSType objectClass,
                                                                                   OSType property,
                                                                                   int value) const {
    const std::string test =
        eventParameterStringForTestObjectForPropertyForIntValue(objectClass, property, value);
    // The search request wraps the equality test, so the reply holds one element of objectClass
    // inside this object whose property equals value.
    return request(kCoreEventClass, kAEGetData, eventParameterStringForSearchingType(objectClass, test),
                   refDescriptor);
}

std::unique_ptr<AppleEvent> PBAppleEventObject::getElementOfClassByKeyWithLongIntValue(OSType objectClass,
                                                                                       OSType property,
                                                                                       SInt64 value) const {
    AEDesc key;
    // The 64-bit key is sent as a typed descriptor that fills the test's obj2 placeholder, not as
    // text.
    if (OSErr err = AECreateDesc(typeSInt64, &value, sizeof value, &key); err != noErr) {
        NullLog("Error constructing 64 bit integer descriptor: %d", err);
        return nullptr;
    }
    const std::string test = eventParameterStringForTestObjectForProperty(objectClass, property);
    AppleEvent event;
    const OSStatus err =
        buildEvent(kCoreEventClass, kAEGetData, &event,
                   eventParameterStringForSearchingType(objectClass, test), refDescriptor, key);
    // Disposed whether or not the build succeeded, since the key was created in this method.
    AEDisposeDesc(&key);
    if (err != noErr) return nullptr;
    return sendAwaitingReply(event);
}

std::unique_ptr<AppleEvent> PBAppleEventObject::getElementOfClassByKeyWithStringValue(
    OSType objectClass, OSType property, const std::string& value) const {
    const std::string test =
        eventParameterStringForTestObjectForPropertyForStringValue(objectClass, property, value);
    return request(kCoreEventClass, kAEGetData, eventParameterStringForSearchingType(objectClass, test),
                   refDescriptor);
}

bool PBAppleEventObject::setElementOfClass(OSType objectClass, int index, const AEDesc& value) const {
    AppleEvent event;
    // index + 1 turns the caller's 0-based index into the 1-based index that goes on the wire.
    if (buildEvent(kCoreEventClass, kAESetData, &event,
                   eventParameterStringForSettingElementOfClass(objectClass, index + 1), value,
                   refDescriptor) != noErr)
        return false;
    return sendWithoutReply(event);
}

bool PBAppleEventObject::setProperty(OSType property, OSType objectClass, int index,
                                     const AEDesc& value) const {
    AppleEvent event;
    // index + 1 turns the caller's 0-based index into the 1-based index that goes on the wire.
    if (buildEvent(kCoreEventClass, kAESetData, &event,
                   eventParameterStringForSettingPropertyOfElementOfClass(property, objectClass, index + 1),
                   value, refDescriptor) != noErr)
        return false;
    return sendWithoutReply(event);
}

// --- Decoders ---

UInt32 PBAppleEventObject::getPropertyAsEnumForDesc(OSType property) const {
    const auto reply = getPropertyOfType(property);
    if (!reply) return kEnumRequestFailed;
    UInt32 value = 0;
    if (OSErr err = AEGetParamPtr(reply.get(), keyDirectObject, typeEnumerated, nullptr, &value, sizeof value,
                                  nullptr);
        err != noErr) {
        NullLog("Error extracting parameters from reply: %d", err);
        // A reply that arrived but held no readable enumeration reports kStateStopped, not
        // kEnumRequestFailed.
        return kStateStopped;
    }
    return value;
}

SInt32 PBAppleEventObject::getPropertyAsIntegerForDesc(OSType property) const {
    const auto reply = getPropertyOfType(property);
    if (!reply) return -1;
    SInt32 value = -1;
    if (OSErr err =
            AEGetParamPtr(reply.get(), keyDirectObject, typeSInt32, nullptr, &value, sizeof value, nullptr);
        err != noErr) {
        NullLog("Error extracting parameters from reply: %d", err);
        return -1;
    }
    return value;
}

SInt64 PBAppleEventObject::getPropertyAsLongIntegerForDesc(OSType property) const {
    const auto reply = getPropertyOfType(property);
    if (!reply) return -1;
    SInt64 value = -1;
    if (OSErr err =
            AEGetParamPtr(reply.get(), keyDirectObject, typeSInt64, nullptr, &value, sizeof value, nullptr);
        err != noErr) {
        NullLog("Error extracting parameters from reply: %d", err);
        return -1;
    }
    return value;
}

std::optional<std::string> PBAppleEventObject::getPropertyAsStringForDesc(OSType property) const {
    const auto reply = getPropertyOfType(property);
    if (!reply) return std::nullopt;
    DescType type = 0;
    Size size = 0;
    if (OSErr err = AESizeOfParam(reply.get(), keyDirectObject, &type, &size); err != noErr) {
        NullLog("Unable to find length of reply string: %d", err);
        return std::nullopt;
    }
    // The reported type chooses the decoding. Plain char bytes must be valid UTF-8; Unicode text
    // and version data are coerced to UTF-16 and converted; any other type gives nullopt.
    if (type == typeChar) {
        const auto bytes = directBytes(*reply, typeChar, "Unable to find length of reply string: %d",
                                       "Unable to get coerce type of reply: %d");
        if (!bytes) return std::nullopt;
        return asciiText(bytes->data(), bytes->size());
    }
    if (type == typeUnicodeText || type == typeVersion) {
        const auto bytes = directBytes(*reply, typeUnicodeText, "Unable to find length of reply string: %d",
                                       "Unable to get coerce type of reply: %d");
        if (!bytes) return std::nullopt;
        return UTF8FromUTF16Bytes(bytes->data(), bytes->size());
    }
    return std::nullopt;
}

std::optional<std::string> PBAppleEventObject::getPropertyAsVersionForDesc(OSType) const {
    const auto reply = getPropertyOfType(typeVersion);
    if (!reply) return std::nullopt;
    const auto bytes = directBytes(*reply, typeVersion, "Unable to find length of reply string: %d",
                                   "Error extracting parameters from reply: %d");
    // Numeric version (2), stage (1), pre-release (1), region (2), then the short version
    // string's length byte and its characters.
    constexpr size_t kShortVersionLength = 6;
    // At least seven bytes are needed so that the length byte at offset 6 exists.
    if (!bytes || bytes->size() <= kShortVersionLength) return std::nullopt;
    // The length is capped by the bytes that follow. For example, 10 bytes with a length byte of 5
    // give min(5, 3) = 3 characters, so the read never goes past the data.
    const size_t length =
        std::min<size_t>((*bytes)[kShortVersionLength], bytes->size() - kShortVersionLength - 1);
    return asciiText(bytes->data() + kShortVersionLength + 1, length);
}

std::optional<std::string> PBAppleEventObject::getPropertyAsPathURLForDesc(OSType property) const {
    const auto reply = getPropertyOfType(property);
    if (!reply) return std::nullopt;
    const auto bytes = directBytes(*reply, typeFSRef, "Unable to find length of reply string: %d",
                                   "Error extracting parameters from reply: %d");
    if (!bytes) return std::nullopt;
    const std::optional<FSRef> ref = FSRefFromData(bytes->data(), bytes->size());
    // Only paths that start with '/' are turned into file URLs; an empty or relative path gives
    // nullopt.
    if (!ref || ref->path.empty() || ref->path.front() != '/') return std::nullopt;
    return FileURLFromPath(ref->path);
}

std::optional<std::string> PBAppleEventObject::getPropertyAsPathForDesc(OSType property) const {
    const std::optional<std::string> url = getPropertyAsPathURLForDesc(property);
    if (!url) return std::nullopt;
    return PathFromFileURL(*url);
}

std::optional<CFAbsoluteTime> PBAppleEventObject::getPropertyAsDateForDesc(OSType property) const {
    const auto reply = getPropertyOfType(property);
    if (!reply) return std::nullopt;
    SInt64 longDate = 0;
    if (OSErr err = AEGetParamPtr(reply.get(), keyDirectObject, typeLongDateTime, nullptr, &longDate,
                                  sizeof longDate, nullptr);
        err != noErr) {
        NullLog("Error extracting parameters from reply: %d", err);
        return std::nullopt;
    }
    // Moves the epoch from 1904 to 2001: a longDate of 3061152000 becomes 0.0, the start of 2001;
    // fractions of a second are never produced.
    return static_cast<CFAbsoluteTime>(longDate - kLongDateTimeTo2001);
}

// --- Encoders ---

bool PBAppleEventObject::setPropertyWithInteger(SInt32 value, OSType property) const {
    AEDesc desc;
    // "long(@)" builds a 32-bit integer descriptor from the single variadic argument.
    if (OSStatus err = AEBuildDesc(&desc, nullptr, "long(@)", value); err != noErr) {
        NullLog("Error constructing parameters for set command: %d", err);
        return false;
    }
    return setPropertyWithValue(desc, property);
}

bool PBAppleEventObject::setPropertyWithLongInteger(SInt64 value, OSType property) const {
    AEDesc desc;
    if (OSErr err = AECreateDesc(typeSInt64, &value, sizeof value, &desc); err != noErr) {
        NullLog("Error constructing 64 bit integer descriptor: %d", err);
        return false;
    }
    return setPropertyWithValue(desc, property);
}

bool PBAppleEventObject::setPropertyWithString(const std::string& value, OSType property) const {
    // The UTF-8 text is converted to UTF-16 bytes, and 'utxt'(@) takes their size followed by a
    // pointer to them.
    const std::vector<uint8_t> utf16 = UTF16BytesFromUTF8(value);
    AEDesc desc;
    if (OSStatus err =
            AEBuildDesc(&desc, nullptr, "'utxt'(@)", static_cast<Size>(utf16.size()), utf16.data());
        err != noErr) {
        NullLog("Error constructing parameters for set command: %d", err);
        return false;
    }
    return setPropertyWithValue(desc, property);
}

bool PBAppleEventObject::setPropertyWithDate(CFAbsoluteTime date, OSType property) const {
    // Rejects NaN, infinities and magnitudes above 1e17, so the floor and the added offset below
    // stay within SInt64.
    if (!std::isfinite(date) || std::fabs(date) > 1e17) {
        NullLog("Error converting Date: %d", paramErr);
        return false;
    }
    // floor rounds toward earlier times: -0.5 becomes -1, and adding 3061152000 gives 3061151999.
    const SInt64 longDate = static_cast<SInt64>(std::floor(date)) + kLongDateTimeTo2001;
    AEDesc desc;
    if (OSStatus err =
            AEBuildDesc(&desc, nullptr, "'ldt '(@)", static_cast<Size>(sizeof longDate), &longDate);
        err != noErr) {
        NullLog("Error constructing parameters for set command: %d", err);
        return false;
    }
    return setPropertyWithValue(desc, property);
}

std::optional<AEDesc> PBDirectObjectOfReply(const AppleEvent* reply) {
    if (!reply) return std::nullopt;
    AEDesc direct;
    // typeWildCard keeps the parameter's own type. A null reply, a missing direct parameter or any
    // other error gives nullopt.
    if (OSErr err = AEGetParamDesc(reply, keyDirectObject, typeWildCard, &direct); err != noErr) {
        NullLog("Error extracting from reply event: %d", err);
        return std::nullopt;
    }
    return direct;
}
