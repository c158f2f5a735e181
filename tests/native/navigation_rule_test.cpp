// Which loads a window's web view lets through.
#include <gtest/gtest.h>

#include "platform/navigation_rule.h"

namespace velmo {
namespace {

constexpr const char* page = "velmo://localhost/index.html#/convert-panel";

struct NavigationCase {
    const char* url;
    bool loaded;
    bool gesture;
    bool allowed;
    bool reload = false;
};

class Navigation : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(Navigation, OnlyTheHashOfTheLoadedPageChanges) {
    const NavigationCase& c = GetParam();
    EXPECT_EQ(may_navigate({c.url, page, page, c.loaded, c.gesture, c.reload}), c.allowed) << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Navigation,
    ::testing::Values(
        // The first load: the window's page only.
        NavigationCase{page, false, false, true}, NavigationCase{"velmo://localhost/index.html#/float-notify", false, false, true},
        NavigationCase{"velmo://localhost/other", false, false, false}, NavigationCase{"https://s.example/", false, false, false},
        // Loaded: a new hash of the same document, by the user; a frame given the page's address
        // loads without the user.
        NavigationCase{"velmo://localhost/index.html#fn-1", true, true, true},
        NavigationCase{"velmo://localhost/index.html#/float-notify", true, true, true},
        NavigationCase{page, true, false, false}, NavigationCase{"velmo://localhost/index.html#fn-1", true, false, false},
        // A reload of the page, and no other.
        NavigationCase{page, true, false, true, true}, NavigationCase{"velmo://localhost/other", true, false, false, true},
        // Another document of the application, with or without a hash.
        NavigationCase{"velmo://localhost/index.html", true, true, false},
        NavigationCase{"velmo://localhost/source", true, true, false},
        NavigationCase{"velmo://localhost/index.html?x#/float-notify", true, true, false},
        NavigationCase{"velmo://localhost/index.html?x#/float-notify", true, false, false},
        NavigationCase{"VELMO://localhost/index.html", true, false, false},
        // Frames load the service's pages; the top page refuses their documents on response.
        NavigationCase{"https://127.0.0.1:47443/user/index/login-panel-simple", true, false, true},
        NavigationCase{"HTTPS://s.example/terms", true, true, true}, NavigationCase{"http://s.example/", true, true, true},
        // Blank frames a page makes itself; never one the user asked for.
        NavigationCase{"about:blank", true, false, true}, NavigationCase{"about:srcdoc", true, false, true},
        NavigationCase{"about:blank", true, true, false}, NavigationCase{"about:blank#x", true, false, false},
        NavigationCase{"data:text/html,x", true, false, false}, NavigationCase{"blob:velmo://localhost/1", true, false, false},
        NavigationCase{"file:///etc/passwd", true, false, false}, NavigationCase{"javascript:1", true, true, false},
        NavigationCase{"", true, false, false}));

TEST(Navigation, OnlyAReloadOfTheLoadedPageStartsItsFirstLoadAgain) {
    EXPECT_TRUE(is_page_reload({page, page, page, true, false, true}));
    EXPECT_FALSE(is_page_reload({page, page, page, true, false, false}));
    EXPECT_FALSE(is_page_reload({page, page, page, false, false, true}));
    EXPECT_FALSE(is_page_reload({"velmo://localhost/other", page, page, true, false, true}));
    EXPECT_FALSE(is_page_reload({page, "https://s.example/", page, true, false, true}));
}

TEST(Navigation, TheTopPageShowsOnlyItsOwnDocumentAndOnlyOnce) {
    EXPECT_TRUE(may_show_top_document(page, page, false));
    EXPECT_TRUE(may_show_top_document("velmo://localhost/index.html", page, false));
    EXPECT_FALSE(may_show_top_document(page, page, true));
    EXPECT_FALSE(may_show_top_document("velmo://localhost/source", page, false));
    EXPECT_FALSE(may_show_top_document("https://s.example/", page, false));
    EXPECT_FALSE(may_show_top_document("about:blank", page, false));
}

}  // namespace
}  // namespace velmo
