/*
 * Rebuilds the web view's context menu on each right-click so that it offers only the editing
 * actions WebKit itself proposed, relabelled from the fixed table. The handler records the stock
 * action of every offered item, empties the menu, then appends a fresh item for each table action
 * that was among them, in table order.
 */
#include "platform/gtk/web_view_menu.h"

#include <algorithm>
#include <vector>

namespace velmo::gtk {

namespace {

struct EditItem {
    WebKitContextMenuAction action;
    const char* label;
};

constexpr EditItem edit_items[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, "剪切"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, "复制"},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, "粘贴"},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, "全选"},
};

// TRUE shows no menu at all.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    // The item list belongs to the menu and is emptied by remove_all, so the actions are copied
    // out before it.
    std::vector<WebKitContextMenuAction> offered;
    for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next)
        offered.push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(item->data)));
    webkit_context_menu_remove_all(menu);
    for (const EditItem& edit : edit_items) {
        if (std::find(offered.begin(), offered.end(), edit.action) == offered.end()) continue;
        webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action_with_label(edit.action, edit.label));
    }
    // If none of the four table actions was offered, the count is 0 and TRUE suppresses the menu.
    return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace

void keep_only_edit_items_in_context_menu(WebKitWebView* view) {
    // No user data is passed because the handler keeps no state of its own.
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace velmo::gtk
