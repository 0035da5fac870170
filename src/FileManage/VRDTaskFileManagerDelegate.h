#pragma once

#include <memory>

class VRDTaskFileItem;

// Told about the captured-file store's changes; both calls are optional.
class VRDTaskFileManagerDelegate
{
public:
    virtual ~VRDTaskFileManagerDelegate() = default;
    // The progress fields of the item changed. Always called on the main thread.
    virtual void taskFileItemDidChangeProgress(const std::shared_ptr<VRDTaskFileItem> &item)
    {
        (void)item;
    }
    // The lists or a record changed. Called on the main thread (queued there when the change
    // was made on another).
    virtual void taskFileUploadingItemsDidChange() {}
};
