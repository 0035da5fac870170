#pragma once

#include <functional>

// Camera and microphone access. A desktop asks nobody: access is granted exactly when the
// device exists (the WAV-file input counts as a microphone), so the answer always comes at
// once on the calling thread.
namespace Permission {
using Answer = std::function<void(bool granted)>;

void requestCameraPermission(const Answer &answer);
void requestRecordPermission(const Answer &answer);

// The "denied" alerts, which say the device is missing (nobody refuses here); the block, when
// given, runs once the alert is dismissed.
void defaultHandleCameraPermissionDenied();
void defaultHandleCameraPermissionDenyBlock(std::function<void()> block);
void defaultHandleRecordPermissionDenied();
void defaultHandleRecordPermissionDenyBlock(std::function<void()> block);
} // namespace Permission
