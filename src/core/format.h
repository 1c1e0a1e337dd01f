#pragma once

// Turning numbers into the texts the manager reads (Persian digits, amounts
// grouped by thousands, amounts in words) and typed texts back into numbers.
// Every function is pure. The Jalali date texts (core/jalali.h) and nowMillis
// (core/clock.h) are included here, so that one include gives every helper.

#include "core/clock.h"
#include "core/jalali.h"

#include <QString>
#include <QtGlobal>

namespace ravelto {

// Every ASCII digit 0–9 replaced by the Persian digit of the same value
// (U+06F0…U+06F9); every other character, surrogate pairs included, unchanged.
QString toPersianDigits(const QString &text);

// Every Persian (U+06F0…) and Arabic-Indic (U+0660…) digit replaced by the ASCII
// digit of the same value; every other character unchanged.
QString normalizeDigits(const QString &text);

// normalizeDigits, then everything but the ASCII digits 0–9 removed (digits of
// other scripts do not count).
QString digitsOnly(const QString &text);

// ASCII digits of the magnitude with "،" (U+060C) between groups of three; a
// negative number gets "-" after its last digit (the minus stands last in logical
// order, so right-to-left text shows it on the left). 1234567 → "1،234،567".
QString groupThousands(qint64 value);

// toPersianDigits(groupThousands(value)): 1234567 → "۱،۲۳۴،۵۶۷", −5 → "۵-".
QString formatAmount(qint64 value);

// formatAmount followed by " تومان".
QString formatToman(qint64 value);

// A signed amount as rows and sums show it: "+" (0 included) or "−" (U+2212), a
// space and formatAmount of the magnitude: 1000 → "+ ۱،۰۰۰", −1000 → "− ۱،۰۰۰".
// A right-to-left mark (U+200F) leads, so that the sign reads first, at the
// right, in every view: a label that takes its direction from the text finds
// the mark, where digits and signs alone would make it left to right.
QString formatSignedAmount(qint64 value);

// digitsOnly read as a decimal number: "۱۲،۵۰۰" → 12500, "-300" → 300 (the minus is
// no digit), "12.5" → 125. Gives 0 when no digit is left or when the number does not
// fit a signed 64-bit integer (leading zeros do not count against the range).
qint64 parseAmount(const QString &text);

// digitsOnly in groups of four joined by "-", in Persian digits:
// "1234 5678 9012 3456" → "۱۲۳۴-۵۶۷۸-۹۰۱۲-۳۴۵۶". Longer inputs go on in groups of
// four; a text without digits gives the empty text.
QString formatCardNumber(const QString &text);

// U+2066 + text + U+2069: keeps a left-to-right run (phone, bill identifier, e-mail,
// address, version) in its own order inside a Persian sentence.
QString ltrIsolate(const QString &text);

// An area in square metres followed by " متر": a whole value without decimals,
// anything else rounded to one decimal with "٫" (U+066B): 120 → "۱۲۰ متر",
// 85.5 → "۸۵٫۵ متر", 85.96 → "۸۶٫۰ متر".
QString formatArea(double squareMetres);

// The number in Persian words: 0 → "صفر", 1001 → "هزار و یک", −7 → "منفی هفت".
// Never empty. Beyond the scale "هزار میلیارد" (10^12) the count of 10^12 is
// itself written in words before "هزار میلیارد": 10^15 → "هزار هزار میلیارد".
QString numberToWords(qint64 value);

// numberToWords followed by " تومان" for an amount above 0; the empty text for 0
// and below.
QString tomanInWords(qint64 amount);

// What an amount field shows for a typed text: the empty text when the text is
// blank, else formatAmount(parseAmount(text)) (so a text without digits, or one
// beyond the 64-bit range, shows "۰").
QString amountInputText(const QString &typed);

// What a card-number field shows for a typed text: at most the first 16 digits
// (digitsOnly), in ASCII, with "-" after every complete group of four that is
// followed by a further digit: "12345" → "1234-5".
QString cardNumberInputText(const QString &typed);

} // namespace ravelto
