#pragma once
// Which loads a window's web view lets through: after its first load, the page of a window
// changes only by its hash. Frames may load the service's pages (the content security policy
// decides which), never another page of the application.
#include <string_view>

namespace velmo {

struct NavigationRequest {
    std::string_view url;          // where the navigation goes
    std::string_view current_url;  // the top page's address
    std::string_view page_url;     // the window's own page
    bool page_loaded = false;      // the window's page has been committed
    bool user_gesture = false;     // started by a click or a key press
    bool reload = false;           // a reload
};

// A navigation, of the top page or of a frame (WebKit does not tell which): the window's first
// load of its page, a reload of it, a new hash of the top page that the user asked for (a frame
// that loads the page's own address asks without the user), an http(s) load (a frame's; the top
// page refuses its document below), or a blank frame a page makes without the user.
bool may_navigate(const NavigationRequest& request);

// The window's page loaded again (its state is lost: only the page's own script does this): the
// window's first load begins again.
bool is_page_reload(const NavigationRequest& request);

// A document arriving for the top page: only the window's own page, on its first load.
bool may_show_top_document(std::string_view url, std::string_view page_url, bool page_loaded);

}  // namespace velmo
