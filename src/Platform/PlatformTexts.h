#pragma once

#include <QString>

// The platform's own texts (network errors, standard dialog buttons, file sizes and kinds) in
// Chinese, as the phone shows them: the Chinese locale as the default and Qt's Chinese
// translations, installed once at start.
namespace PlatformTexts {
// False (and logged) when the translations are missing.
bool install();
// What a request that ran out of time reports.
QString timedOut();
// What a reply that is not one the client can read reports in place of its body.
QString unrecognizedReply();
} // namespace PlatformTexts
