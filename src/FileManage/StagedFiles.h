#pragma once

#include <QDateTime>

// Files are written whole under another name beside their place and renamed into place:
// pages of a handwriting task under a hidden name (".<page>.jpg.XXXXXX",
// ".<page>.hnd.enc.XXXXXX"), everything written through SafeFile as "<name>.XXXXXX" (the
// keychain, the user defaults, photos, takes, records, cached pictures). A save cut short by a
// crash, a kill or a full disk leaves such a file behind; no one else ever takes it up.
namespace StagedFiles {
// Removes those left under Documents, in Library/Preferences and in the picture cache and last
// changed before `before` (a save of this run is never touched); the files they were meant
// to replace stay as they are. Folders are walked through descriptors and no link is
// followed. Returns how many went; each is logged.
int removeLeftovers(const QDateTime &before);
} // namespace StagedFiles
