#pragma once
// The web view's own right-click menu, reduced to editing. Its navigation items (Back, Forward,
// Stop, Reload) would reload the front end and lose what the page holds; the pages draw their own
// menus, and what still reaches the web view (a text field in a service page's frame) keeps only
// cut, copy, paste and select all, named as the pages name them. Main thread.
#include <webkit2/webkit2.h>

namespace velmo::gtk {

void keep_only_edit_items_in_context_menu(WebKitWebView* view);

}  // namespace velmo::gtk
