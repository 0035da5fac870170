#pragma once

#include <QDateTime>

// Pages of a handwriting task are written whole under a hidden name beside the page
// (".<page>.jpg.XXXXXX", ".<page>.hnd.enc.XXXXXX") and renamed into place. A save cut short by
// a crash or a full disk leaves such a file behind; no one else ever takes it up.
namespace StagedFiles {
// Removes those left in the task folders under Documents and last changed before `before`
// (a save of this run is never touched). Returns how many went; each is logged.
int removeLeftovers(const QDateTime &before);
} // namespace StagedFiles
