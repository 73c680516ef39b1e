#pragma once
// What the platform layer needs of the program above it and may not include: the program's
// message boxes and the folder of its data root. The program puts its own in place at
// start-up (core's message helper and parameters do so); without them a message goes to the
// error output and the folder is the current one, as in a tool that has neither.

#include <QString>

#include <functional>

namespace TPlatformHooks {

enum class TNotice { Information, Error };

// Shows a message of the platform layer to the user; the hook receives the kind and the text.
using TNoticeHook = std::function<void(TNotice, const QString&)>;
void SetNoticeHook(TNoticeHook hook);
void ShowInformation(const QString& text);
void ShowError(const QString& text);

// The program's data root folder as it stands at the call (it may be set after start-up);
// an empty answer means the current folder.
using TFolderSource = std::function<QString()>;
void SetRootFolderSource(TFolderSource source);
QString RootFolder();

}  // namespace TPlatformHooks
