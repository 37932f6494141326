/*
 * Reads a small line-based script text and sends the one Apple event it describes, handing back
 * the reply's direct parameter. load parses the text and checks it by test-building the event,
 * then keeps the parsed Script for later runs. runWithParameters clears the last errors, loads on
 * first use, optionally wraps the caller's parameters as an open-documents direct object, and
 * calls execute to build, send and read the reply. Every failure goes through fail, which stores a
 * number and message in mErrors, and is written by writeLog to the one log sink that all
 * controllers share behind a mutex.
 */
#include "Source/ApplescriptController.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "platform/AppleEvents/AEBuild.h"
#include "platform/AppleEvents/AECoercion.h"
#include "platform/AppleEvents/AESend.h"
#include "platform/AppleEvents/AppleEvent.h"
#include "platform/Foundation/Bundle.h"

namespace {

// gLog is only read or replaced while this mutex is held.
std::mutex gLogMutex;
ApplescriptController::Log gLog;

void writeLog(const std::string& line) {
    // The sink is copied out and called after the lock is released, so a sink that calls setLog
    // does not block on the non-recursive mutex it would otherwise still hold.
    ApplescriptController::Log log;
    {
        std::lock_guard lock(gLogMutex);
        log = gLog;
    }
    if (log)
        log(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

// The texts of the statuses a send can end with; the Apple Event Manager's own wording.
struct StatusText {
    OSStatus status;
    const char* text;
};
constexpr StatusText kStatusTexts[] = {
    {procNotFound, "The application isn't running."},
    {errAETimeout, "The Apple event timed out."},
    {errAEEventNotHandled, "The application does not understand the event."},
};

// Statuses not in the table get a generic text with the number, e.g. -43 gives "The Apple event
// failed (-43).".
std::string textForStatus(OSStatus status) {
    for (const StatusText& entry : kStatusTexts)
        if (entry.status == status) return entry.text;
    return "The Apple event failed (" + std::to_string(status) + ").";
}

// Strips one pair of surrounding single quotes, pads to four characters with spaces and packs them
// high byte first, e.g. "'ab'" becomes "ab  ", which is 0x61622020. An empty word, "''" or more
// than four characters gives nullopt.
std::optional<FourCharCode> codeFrom(const std::string& word) {
    std::string code = word;
    if (code.size() >= 2 && code.front() == '\'' && code.back() == '\'')
        code = code.substr(1, code.size() - 2);
    if (code.empty() || code.size() > 4) return std::nullopt;
    code.resize(4, ' ');
    FourCharCode value = 0;
    for (const char c : code) value = value << 8 | static_cast<unsigned char>(c);
    return value;
}

bool fileExists(const std::string& path) {
    struct stat info {};
    // Only a regular file counts, so a directory or an empty path is treated as no file.
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::string> readFile(const std::string& path) {
    if (!fileExists(path)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// A script as read: whom it tells, what it sends and how long it waits.
struct ApplescriptController::Script {
    // Zero means the script has not given a value; load rejects a script whose signature or class
    // is still zero.
    OSType signature{0};
    AEEventClass eventClass{0};
    AEEventID eventID{0};
    std::string parameters;
    long timeout{kAEDefaultTimeout};
};

ApplescriptController::ApplescriptController(std::string path) : mPath(std::move(path)) {}
ApplescriptController::~ApplescriptController() = default;

ApplescriptController ApplescriptController::withResource(const std::string& name) {
    // The path is empty when the bundle has no such resource, so the first run fails in load.
    return ApplescriptController(NSBundle::mainBundle().pathForResource(name, "scpt").value_or(""));
}

void ApplescriptController::setLog(Log log) {
    std::lock_guard lock(gLogMutex);
    gLog = std::move(log);
}

SInt32 ApplescriptController::errorNumber() const {
    // Answers 0 both when the last run succeeded and when the stored number is missing or not an
    // integer.
    if (!mErrors) return 0;
    auto found = mErrors->find(kErrorNumber);
    return found == mErrors->end() ? 0 : static_cast<SInt32>(found->second.integer().value_or(0));
}

std::string ApplescriptController::errorMessage() const {
    if (!mErrors) return {};
    auto found = mErrors->find(kErrorMessage);
    return found != mErrors->end() && found->second.string() ? *found->second.string() : std::string();
}

std::string ApplescriptController::briefErrorMessage() const {
    if (!mErrors) return {};
    auto found = mErrors->find(kErrorBriefMessage);
    return found != mErrors->end() && found->second.string() ? *found->second.string() : std::string();
}

// Replaces any earlier errors; the brief and full messages carry the same text.
void ApplescriptController::fail(SInt32 number, const std::string& message) {
    PropertyList::Dictionary errors;
    errors.emplace(kErrorNumber, PropertyList(number));
    errors.emplace(kErrorMessage, PropertyList(message));
    errors.emplace(kErrorBriefMessage, PropertyList(message));
    mErrors = std::move(errors);
}

bool ApplescriptController::load() {
    std::optional<std::string> text = readFile(mPath);
    // A script may also be kept as "<path>.txt".
    if (!text) text = readFile(mPath + ".txt");
    if (!text) {
        fail(fnfErr, "No script at " + mPath + ".");
        return false;
    }
    auto script = std::make_unique<Script>();
    std::istringstream lines(*text);
    std::string line;
    // Blank and comment lines are counted too, so the numbers in error messages match the lines of
    // the file.
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream words(line);
        std::string word;
        // Lines with no words, or whose first word starts with '#', are skipped.
        if (!(words >> word) || word.front() == '#') continue;
        auto bad = [&](const std::string& why) {
            fail(kSyntaxError, "line " + std::to_string(number) + ": " + why);
            return false;
        };
        // True when nothing follows, or only a comment: "tell hook # x" passes, "tell hook x"
        // fails.
        auto ended = [&] {
            std::string rest;
            return !(words >> rest) || rest.front() == '#';
        };
        if (word == "tell") {
            std::string code;
            // A missing word leaves code empty, which codeFrom rejects.
            words >> code;
            const auto signature = codeFrom(code);
            if (!signature || !ended()) return bad("\"tell\" needs one application signature");
            script->signature = *signature;
        } else if (word == "send") {
            std::string eventClass, eventID;
            words >> eventClass >> eventID;
            const auto c = codeFrom(eventClass), i = codeFrom(eventID);
            if (!c || !i || !ended()) return bad("\"send\" needs an event class and id");
            script->eventClass = *c;
            script->eventID = *i;
        } else if (word == "with") {
            // The rest of the line is kept raw, leading space included; a later "with", like a
            // later "tell" or "send", replaces the earlier one.
            std::getline(words, script->parameters);
        } else if (word == "timeout") {
            long ticks = 0;
            // A word that is not a number fails the extraction, and negative values are refused.
            if (!(words >> ticks) || ticks < 0 || !ended()) return bad("\"timeout\" needs a number of ticks");
            script->timeout = ticks;
        } else {
            return bad("unknown word \"" + word + "\"");
        }
    }
    // Only the class is checked, because "send" always sets the class and the id together.
    if (script->signature == 0 || script->eventClass == 0) {
        fail(kSyntaxError, "a script needs \"tell\" and \"send\"");
        return false;
    }
    // Parameters that do not build are a script that does not compile either.
    AppleEvent probe;
    AEBuildError error;
    // Built with a null target and never sent, only to prove that the parameters parse; fErrorPos
    // says where they stopped.
    if (AEBuildAppleEvent(script->eventClass, script->eventID, typeNull, nullptr, 0, 0, 0, &probe, &error,
                          script->parameters) != noErr) {
        fail(kSyntaxError,
             "\"with\": the parameters do not build (at " + std::to_string(error.fErrorPos) + ")");
        return false;
    }
    // mScript is set only on success, so a script that failed to load is read again at the next
    // run.
    mScript = std::move(script);
    return true;
}

AppleEvent ApplescriptController::openDocumentsEvent(const std::vector<ApplescriptParameter>& parameters) {
    AEDesc list = AEDesc::makeList();
    for (const ApplescriptParameter& parameter : parameters) {
        AEDesc item;
        if (const AEDesc* desc = std::get_if<AEDesc>(&parameter)) {
            // Descriptors are cloned, so the caller keeps its own.
            item = desc->clone();
        } else {
            const PropertyList& value = std::get<PropertyList>(parameter);
            if (const std::string* text = value.string()) {
                item = AEDesc::makeData(typeUTF8Text, text->data(), text->size());
                AEDesc unicode;
                // If the coercion to Unicode text fails, the item stays UTF-8 text.
                if (AECoerceDesc(&item, typeUnicodeText, &unicode) == noErr) item = std::move(unicode);
            } else if (const auto number = value.integer(); number &&
                                                            *number >= std::numeric_limits<SInt32>::min() &&
                                                            *number <= std::numeric_limits<SInt32>::max()) {
                const SInt32 n = static_cast<SInt32>(*number);
                item = AEDesc::makeData(typeSInt32, &n, sizeof n);
            } else {
                // Throwing here means no event is built and nothing is sent.
                throw std::invalid_argument("Applescript parameter type is unsupported");
            }
        }
        // Appending to a list cannot fail.
        (void)AEPutDesc(&list, 0, &item);
    }
    AppleEvent event;
    AEBuildError error;
    // One descriptor for one '@' always builds.
    (void)AEBuildAppleEvent(fourCC("aevt"), fourCC("odoc"), typeNull, nullptr, 0, 0, 0, &event, &error,
                            "'----':@", list);
    return event;
}

std::optional<AEDesc> ApplescriptController::runWithParameters(
    const std::vector<ApplescriptParameter>* parameters) {
    // Errors describe only this run.
    mErrors.reset();
    if (!mScript && !load()) {
        writeLog("ApplescriptController: Run script failed (" + mPath +
                 "): err=" + ApplescriptErrorDescription(mErrors));
        return std::nullopt;
    }
    std::optional<AEDesc> result;
    if (parameters) {
        const AppleEvent open = openDocumentsEvent(*parameters);
        AEDesc direct;
        // The event was built with this direct object.
        (void)AEGetParamDesc(&open, keyDirectObject, typeWildCard, &direct);
        result = execute(&direct);
    } else {
        result = execute(nullptr);
    }
    // Failures inside execute are logged here; a failed load has already been logged above.
    if (mErrors)
        writeLog("ApplescriptController: Run applescript failed: err=" +
                 ApplescriptErrorDescription(mErrors));
    return result;
}

std::optional<AEDesc> ApplescriptController::execute(const AEDesc* directObject) {
    const Script& script = *mScript;
    AppleEvent event;
    AEBuildError error;
    // The target is the script's application signature; the script's parameters come from its
    // "with" line.
    OSStatus status = AEBuildAppleEvent(script.eventClass, script.eventID, typeApplSignature,
                                        &script.signature, sizeof script.signature, kAutoGenerateReturnID,
                                        kAnyTransactionID, &event, &error, script.parameters);
    // The caller's list is added only when the script's own parameters did not already set a
    // direct object, e.g. a "with '----':…" line wins.
    if (status == noErr && directObject && !event.find(keyDirectObject))
        status = AEPutParamDesc(&event, keyDirectObject, directObject);
    if (status != noErr) {
        fail(status, textForStatus(status));
        return std::nullopt;
    }
    AppleEvent reply;
    const auto send = [&](SInt32 ticks) {
        return AESendMessage(&event, &reply, kAEWaitReply | kAENeverInteract, ticks);
    };
    const auto timeout = static_cast<SInt32>(script.timeout);
    // A sender may shorten the wait or answer a status without sending; without one the event goes
    // out with the script's time-out.
    status = mSender ? mSender(timeout, send) : send(timeout);
    if (status != noErr) {
        fail(status, textForStatus(status));
        return std::nullopt;
    }
    SInt32 number = 0;
    DescType type = 0;
    Size size = 0;
    // A nonzero error number in the reply is a failure. Its message is the reply's error string
    // read as UTF-8 when there is one, else the status text.
    if (AEGetParamPtr(&reply, keyErrorNumber, typeSInt32, &type, &number, sizeof number, &size) == noErr &&
        number != 0) {
        std::string message = textForStatus(number);
        AEDesc text;
        if (AEGetParamDesc(&reply, keyErrorString, typeUTF8Text, &text) == noErr)
            message.assign(text.bytes().begin(), text.bytes().end());
        fail(number, message);
        return std::nullopt;
    }
    AEDesc result;
    // A reply without a direct parameter is a success with an empty descriptor, unlike the nullopt
    // of a failure.
    if (AEGetParamDesc(&reply, keyDirectObject, typeWildCard, &result) != noErr) return AEDesc();
    return result;
}

// Strings are quoted, other values printed as integers (0 when not an integer): one entry A = 5
// gives "{A = 5; ", then the trailing space is cut to give "{A = 5;}".
std::string ApplescriptErrorDescription(const std::optional<PropertyList::Dictionary>& errors) {
    if (!errors) return "(null)";
    std::string text = "{";
    for (const auto& [key, value] : *errors) {
        text += key + " = ";
        if (const std::string* s = value.string())
            text += "\"" + *s + "\"";
        else
            text += std::to_string(value.integer().value_or(0));
        text += "; ";
    }
    // An empty dictionary leaves only "{", which is kept, giving "{}".
    if (text.size() > 1) text.resize(text.size() - 1);
    return text + "}";
}
