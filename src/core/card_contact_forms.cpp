/*
 * Turns the text typed into the bank-card and contact editors into error messages and records, and
 * filters a contact list by a query. Validating and building are separate steps: the builders
 * check nothing, so a blank name or a short card number passes straight into the record unless the
 * caller runs the validators first.
 */
#include "core/card_contact_forms.h"

#include "core/clock.h"
#include "core/format.h"

namespace ravelto {

QString validateCardHolder(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("نام صاحب حساب الزامی است") : QString();
}

QString validateCardNumber(const QString &text)
{
    const QString digits = digitsOnly(text);
    // Tested before the count, so a field without digits is reported as missing rather than as
    // having the wrong length.
    if (digits.isEmpty())
        return QStringLiteral("شماره کارت الزامی است");
    if (digits.size() != 16)
        return QStringLiteral("شماره کارت باید ۱۶ رقم باشد");
    return QString();
}

BankCard bankCardFromFields(const BankCardFields &fields, const BankCard *edited, qint64 now)
{
    BankCard card;
    // A null edited means a new card; otherwise the old id is kept, so the result still stands for
    // the same card.
    card.id = edited ? edited->id : newId();
    card.holderName = fields.holderName.trimmed();
    card.bankName = fields.bankName.trimmed();
    card.cardNumber = digitsOnly(fields.cardNumber);
    card.isDefault = fields.isDefault;
    card.createdAt = edited ? edited->createdAt : now;
    card.updatedAt = 0;
    return card;
}

const QStringList &serviceJobSuggestions()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid.
    static const QStringList jobs = {
        QStringLiteral("لوله‌کش"), QStringLiteral("برق‌کار"),
        QStringLiteral("سرویس آسانسور"),   QStringLiteral("تاسیسات"),
        QStringLiteral("کلیدساز"),         QStringLiteral("نظافت‌چی"),
        QStringLiteral("آیفون و درب"),     QStringLiteral("ایزوگام"),
    };
    return jobs;
}

QString validateContactName(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("نام الزامی است") : QString();
}

QString validateContactPhone(const QString &text)
{
    return digitsOnly(text).isEmpty() ? QStringLiteral("شماره تماس الزامی است") : QString();
}

ServiceContact serviceContactFromFields(const ServiceContactFields &fields, const ServiceContact *edited,
                                        qint64 now)
{
    ServiceContact c;
    c.id = edited ? edited->id : newId();
    c.name = fields.name.trimmed();
    c.job = fields.job.trimmed();
    c.phone = digitsOnly(fields.phone);
    c.note = fields.note.trimmed();
    c.createdAt = edited ? edited->createdAt : now;
    c.updatedAt = 0;
    return c;
}

bool contactMatches(const ServiceContact &contact, const QString &query)
{
    const QString q = query.trimmed();
    if (q.isEmpty())
        return true;
    if (contact.name.contains(q) || contact.job.contains(q))
        return true;
    const QString digits = digitsOnly(q);
    // Every string contains the empty one, so without the first test a query of letters alone
    // would match every contact. Digits are compared with digits: "12-3" finds a phone holding
    // 123.
    return !digits.isEmpty() && digitsOnly(contact.phone).contains(digits);
}

QList<ServiceContact> filterContacts(const QList<ServiceContact> &contacts, const QString &query)
{
    QList<ServiceContact> out;
    for (const ServiceContact &c : contacts) {
        if (contactMatches(c, query))
            out.append(c);
    }
    return out;
}

} // namespace ravelto
