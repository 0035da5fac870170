#pragma once

#include <QHash>
#include <QString>

// The block cache "AzureBlobCache": for each blob whose block upload is unfinished, the id each
// of its stored blocks went under, by the block's MD5 text. It outlives the process. The blob
// key is the MD5 text of the blob's path, so a block of equal content in another blob never
// lends its id.
//
// One file per blob, named by its key, in the folder "AzureBlobCache" of the preferences. A
// block's entry is one appended line, not synced to disk: a lost entry only costs that block
// being sent again, and the upload does not wait for the disk. A blob's entries go in one step.
namespace WABlockCache {
QString folder();
// The entries of a blob's earlier attempts (block MD5 -> block id); none when it has none.
QHash<QString, QString> entries(const QString &blobKey);
// An attempt of the blob starts: its entries count as recent from now on.
void touch(const QString &blobKey);
// False when it could not be written (the block is then sent again by the next attempt).
bool add(const QString &blobKey, const QString &md5, const QString &blockId);
void remove(const QString &blobKey);
// The service discards uncommitted blocks after a week: entries of uploads not tried since
// are of no use to anyone.
void dropAbandoned();
} // namespace WABlockCache
