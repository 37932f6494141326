/*
 * Holds a mail message on top of TMIMEMessage: To, CC and BCC address lists, optional custom To
 * and CC text, sender, subject, ID, status and date. GetDefaultsFromHeader fills these fields from
 * a parsed header, and BuildHeader writes them back after the MIME fields unless a custom header
 * is set. ReadyToSend checks the sender, the recipient count and every body part.
 */
#include "network/TMailMessage.h"

#include <cstring>
#include <ctime>

#include "core/TDynamicBuffer.h"
#include "core/UDates.h"
#include "network/THeaderField.h"
#include "network/UInternet.h"
#include "platform/Carbon/DateEpochs.h"

// The three lists are built with UInternet's list item size before InitMessage stamps the current
// date.
TMailMessage::TMailMessage()
    : fTo(UInternet::kListItemSize), fCC(UInternet::kListItemSize), fBCC(UInternet::kListItemSize) {
    InitMessage();
}

TMailMessage::TMailMessage(const char* text, size_t length) : TMailMessage() {
    SetMessage(text, length);
}

void TMailMessage::InitMessage() {
    SetDateTime(GetCurrentDate());
    // Whole hours, truncated toward zero: an offset of -18000 seconds gives -5, and one of 19800
    // gives 5.
    fGMTOffsetHours = UInternet::GetGMTOffset() / 3600;
}

void TMailMessage::ResetMembers() {
    // Removing GetCount items from the first index empties the list.
    fTo.RemoveItemsAt(fTo.GetCount(), index_First);
    fCC.RemoveItemsAt(fCC.GetCount(), index_First);
    fBCC.RemoveItemsAt(fBCC.GetCount(), index_First);
    fCustomTo.clear();
    fCustomCC.clear();
    fUseCustomTo = fUseCustomCC = false;
    fFrom.clear();
    fSubject.clear();
    fMessageID.clear();
    fStatus.clear();
    fRead = false;
    fDate = 0;
    fDateSet = false;
    TMIMEMessage::ResetMembers();
}

// A null or empty string adds nothing; anything else is split on commas into list items.
void TMailMessage::AddAddress(LArray& list, const char* address) {
    if (address && *address) UInternet::CommaStringToList(address, list);
}

void TMailMessage::SetAddresses(LArray& list, const char* addresses) {
    list.RemoveItemsAt(list.GetCount(), index_First);
    AddAddress(list, addresses);
}

void TMailMessage::SetTo(const char* addresses) {
    SetAddresses(fTo, addresses);
}

void TMailMessage::AddTo(const char* address) {
    AddAddress(fTo, address);
}

void TMailMessage::SetCC(const char* addresses) {
    SetAddresses(fCC, addresses);
}

void TMailMessage::AddCC(const char* address) {
    AddAddress(fCC, address);
}

void TMailMessage::SetBCC(const char* addresses) {
    SetAddresses(fBCC, addresses);
}

void TMailMessage::AddBCC(const char* address) {
    AddAddress(fBCC, address);
}

// Any non-null text, even an empty one, makes BuildHeader write this text instead of the list;
// null switches back to the list.
void TMailMessage::SetCustomTo(const char* text) {
    fUseCustomTo = text != nullptr;
    fCustomTo = text ? text : "";
}

void TMailMessage::SetCustomCC(const char* text) {
    fUseCustomCC = text != nullptr;
    fCustomCC = text ? text : "";
}

void TMailMessage::SetMessageID(const char* id) {
    if (!id || !*id) {
        fMessageID.clear();
        return;
    }
    // An ID without a leading angle bracket gets wrapped, so "abc@host" becomes "<abc@host>".
    fMessageID = id[0] == '<' ? std::string(id) : "<" + std::string(id) + ">";
}

void TMailMessage::SetDateTime(UInt32 date) {
    fDate = date;
    fDateSet = true;
}

void TMailMessage::SetStatus(const char* status) {
    fStatus = status ? status : "";
    // A status starting with R or r, such as "RO", marks the message read; "O" does not.
    fRead = !fStatus.empty() && (fStatus[0] == 'R' || fStatus[0] == 'r');
}

std::string TMailMessage::DateText() const {
    if (!fDateSet || fDate == 0) return {};
    // fDate counts seconds from 2001, so the 1970-to-2001 offset turns it into Unix time before it
    // is formatted in local time. An unset or zero date, or a failed format, gives empty text.
    time_t unixTime = static_cast<time_t>(fDate) + kSecondsFrom1970To2001;
    tm local{};
    localtime_r(&unixTime, &local);
    char text[64];
    if (std::strftime(text, sizeof text, "%a, %d-%b-%Y %H:%M:%S %z", &local) == 0) return {};
    return text;
}

void TMailMessage::BuildHeader(TDynamicBuffer& buffer) {
    TMIMEMessage::BuildHeader(buffer);
    // A custom header stops after the MIME fields, leaving out Message-Id, Date, To, CC, From and
    // Subject.
    if (fCustomHeader) return;
    AddFieldToBuffer("Message-Id", fMessageID.c_str(), buffer);
    AddFieldToBuffer("Date", DateText().c_str(), buffer);
    if (fUseCustomTo) {
        AddFieldToBuffer("To", fCustomTo.c_str(), buffer);
    } else {
        AddFieldToBuffer("To", &fTo, buffer);
    }
    if (fUseCustomCC) {
        AddFieldToBuffer("CC", fCustomCC.c_str(), buffer);
    } else {
        AddFieldToBuffer("CC", &fCC, buffer);
    }
    AddFieldToBuffer("From", fFrom.c_str(), buffer);
    AddFieldToBuffer("Subject", fSubject.c_str(), buffer);
}

void TMailMessage::GetDefaultsFromHeader() {
    TMIMEMessage::GetDefaultsFromHeader();
    THeaderField field;
    // The returned pointer points into field, which the next lookup overwrites, so each value is
    // passed to its setter before the next read. A missing field leaves the current value as it
    // was.
    auto read = [&](const char* name) -> const char* {
        return UInternet::FindField(name, fHeader, field) ? field.GetBody().c_str() : nullptr;
    };
    if (const char* id = read("Message-Id")) SetMessageID(id);
    if (const char* date = read("Date")) SetDateTime(MsgDateToDate(date));
    if (const char* to = read("To")) SetTo(to);
    if (const char* cc = read("CC")) SetCC(cc);
    if (const char* bcc = read("BCC")) SetBCC(bcc);
    if (const char* from = read("From")) SetFrom(from);
    if (const char* subject = read("Subject")) SetSubject(subject);
    if (const char* status = read("Status")) SetStatus(status);
}

bool TMailMessage::CheckBody() {
    TInternetMessageList& parts = GetMessageBodyList();
    // Without parts, the single body is checked; otherwise each part is checked in turn from index
    // 1, and the first invalid one gives false.
    if (parts.GetCount() == 0) return UInternet::CheckSMTPValid(fBody);
    for (ArrayIndexT index = 1; index <= static_cast<ArrayIndexT>(parts.GetCount()); ++index) {
        auto body = parts.MessageAt(index)->GetMessageBody();
        if (!UInternet::CheckSMTPValid(*body)) return false;
    }
    return true;
}

bool TMailMessage::ReadyToSend() {
    if (fFrom.empty()) return false;
    UInt32 recipients = fTo.GetCount() + fCC.GetCount() + fBCC.GetCount();
    // Recipients are counted from the three lists only, so custom To or CC text adds none, and the
    // total must be between 1 and kMaxRecipients.
    if (recipients < 1 || recipients > kMaxRecipients) return false;
    return CheckBody();
}

void TMailMessage::Clone(const TMailMessage& other) {
    // The base part is cloned first, and then every field of this class is copied.
    TMIMEMessage::Clone(other);
    fTo = other.fTo;
    fCC = other.fCC;
    fBCC = other.fBCC;
    fCustomTo = other.fCustomTo;
    fCustomCC = other.fCustomCC;
    fUseCustomTo = other.fUseCustomTo;
    fUseCustomCC = other.fUseCustomCC;
    fFrom = other.fFrom;
    fSubject = other.fSubject;
    fMessageID = other.fMessageID;
    fStatus = other.fStatus;
    fRead = other.fRead;
    fDate = other.fDate;
    fDateSet = other.fDateSet;
    fGMTOffsetHours = other.fGMTOffsetHours;
}
