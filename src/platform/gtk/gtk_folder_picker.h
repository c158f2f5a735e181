#pragma once
#include <memory>

#include "platform/folder_picker.h"

namespace velmo::gtk {

// The GTK folder chooser: folders only, one at a time, new folders allowed, no title, modal for
// the whole application and kept above the other windows.
std::shared_ptr<FolderPicker> make_gtk_folder_picker();

}  // namespace velmo::gtk
