/*
 * Turns a detected clipboard entry into the JSON object the front end receives, and holds the
 * built-in share-host list that ShareHostsState starts from.
 */
#include "clipboard/states.h"

namespace velmo {

Json to_json(const ClipboardEntry& entry) {
    // Any kind other than Link is written as "markdown"; the enum has only these two kinds.
    return Json{{"content", entry.content}, {"kind", entry.kind == ClipboardKind::Link ? "link" : "markdown"}};
}

const std::vector<std::string>& default_share_hosts() {
    // A function-local static, built once on the first call with thread-safe initialization, so
    // the returned reference stays valid for the rest of the program.
    static const std::vector<std::string> hosts = {
        "chat.deepseek.com",                     // DeepSeek
        "www.doubao.com",      "doubao.com",     // 豆包
        "www.kimi.com",        "kimi.moonshot.cn",  // Kimi
        "yuanbao.tencent.com", "yb.tencent.com",  // 腾讯元宝
        "www.tongyi.com",                        // 千问
        "chatglm.cn",                            // 智谱清言
        "yiyan.baidu.com",     "wenxin.baidu.com", "ernie.baidu.com",  // 文心一言
        "ima.qq.com",                            // 腾讯ima
        "www.quark.cn",                          // 夸克
    };
    return hosts;
}

}  // namespace velmo
