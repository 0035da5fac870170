#pragma once

#include <functional>

// Count of storage requests on the wire. A desktop has no status-bar spinner; whoever shows
// one installs an indicator callback, which is called on the main thread.
namespace WANetworkActivity {
void wa_pushNetworkActivity();
void wa_popNetworkActivity();
void wa_resetNetworkActivity();
int wa_networkActivityCount();
void wa_refreshNetworkActivityIndicator();
void setIndicator(std::function<void(bool visible)> indicator);
} // namespace WANetworkActivity
