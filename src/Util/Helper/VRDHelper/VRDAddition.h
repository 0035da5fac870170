#pragma once

#include <QString>

// Text helpers: durations, masks of personal numbers, the phone rule, URL escaping and small
// path and file operations. Paths are taken as passed; only dirPathReplace expands a tilde.
// (Text measurement in a font belongs to the UI, which has QtGui.)
namespace VRDAddition {
// "%02ld:%02ld:%02ld" of the whole seconds; hours are not capped at 24. Negative and
// non-finite values count as 0, values past 100 000 hours as that.
QString stringWithDuration(double seconds);
QString stringByHideTelephoneChars(const QString &text);
QString stringByhideAccountChars(const QString &text);
QString stringByHideRealNameChars(const QString &text);
QString stringbyHideIdcardChars(const QString &text);
// 10 to 15 digits, each optionally preceded by non-digits, nothing after the last digit.
bool isValidatePhone(const QString &text);
QString encodeUrlText(const QString &text);
// The text's leading decimal number (blanks before it skipped) as a float; 0 when it has none.
float floatValue(const QString &text);

// path/name; the folder is created with missing parents.
QString subPathWithName(const QString &path, const QString &name);
// path with every part replaced; the parent of the (tilde-expanded) result is created.
// The result is returned unexpanded.
QString dirPathReplace(const QString &path, const QString &part, const QString &replacement);
// Size of the file in bytes, 0 when it cannot be read.
quint64 fileSize(const QString &path);
// Appends text + "\n\n".
bool appendBlankWriteToFile(const QString &text, const QString &path);
// Appends the UTF-8 bytes of text at the end of the file, creating it when missing.
bool writeAppendToFile(const QString &text, const QString &path);
} // namespace VRDAddition
