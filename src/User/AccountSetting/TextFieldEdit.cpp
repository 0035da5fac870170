/*
 * Finds the one replaced range between two texts by trimming their common prefix, then their
 * common suffix.
 */
#include "TextFieldEdit.h"

TextFieldEdit TextFieldEdit::between(const QString &before, const QString &after)
{
    qsizetype prefix = 0;
    const qsizetype shorter = qMin(before.size(), after.size());
    while (prefix < shorter && before.at(prefix) == after.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    // The suffix scan stops at shorter - prefix so it never overlaps the prefix. For example,
    // "abc" to "abxc" gives location 2, length 0 and replacement "x".
    while (suffix < shorter - prefix
           && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    return {prefix, before.size() - prefix - suffix, after.mid(prefix, after.size() - prefix - suffix)};
}
