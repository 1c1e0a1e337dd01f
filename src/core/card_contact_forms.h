#pragma once

// What the bank-card and service-contact editors check and store, apart from
// their widgets: the validators' messages, the records built from the typed
// fields, and the contacts page's filter.

#include "core/records.h"

#include <QList>
#include <QString>
#include <QtGlobal>

namespace ravelto {

// ---- bank cards ----

struct BankCardFields {
    QString holderName;
    QString bankName;
    QString cardNumber; // as typed: any digits, dashes, spaces
    bool isDefault = false;
};

// "نام صاحب حساب الزامی است" for a blank holder name, else empty.
QString validateCardHolder(const QString &text);
// "شماره کارت الزامی است" without digits, "شماره کارت باید ۱۶ رقم باشد" for another
// count than 16, else empty.
QString validateCardNumber(const QString &text);

// The card as saved: the edited card's id and createdAt (a new one gets a fresh id
// and now), names trimmed, the number as its 16 ASCII digits, updatedAt 0.
BankCard bankCardFromFields(const BankCardFields &fields, const BankCard *edited, qint64 now);

// ---- service contacts ----

struct ServiceContactFields {
    QString name;
    QString job;
    QString phone; // as typed
    QString note;
};

// The trades offered under the job field, in their order.
const QStringList &serviceJobSuggestions();

// "نام الزامی است" for a blank name, else empty.
QString validateContactName(const QString &text);
// "شماره تماس الزامی است" without digits (any count of digits passes), else empty.
QString validateContactPhone(const QString &text);

// The contact as saved: texts trimmed, the phone as its ASCII digits.
ServiceContact serviceContactFromFields(const ServiceContactFields &fields, const ServiceContact *edited,
                                        qint64 now);

// The contacts page's filter: an empty (trimmed) query lets every contact pass;
// otherwise the name or the job contains the query as typed, or — when the query
// holds a digit of any script — the phone's digits contain the query's digits.
bool contactMatches(const ServiceContact &contact, const QString &query);
// The store's contacts that pass, in the store's order.
QList<ServiceContact> filterContacts(const QList<ServiceContact> &contacts, const QString &query);

// The contacts page shows its search field from this many contacts on.
constexpr qsizetype kContactSearchFrom = 6;

} // namespace ravelto
