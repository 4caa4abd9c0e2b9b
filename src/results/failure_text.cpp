/*
 * Words each failure reason for the window: a long form for a fail mark's tooltip, which also
 * covers a missing reason, and a short form for the run summary's count by reason.
 */
#include "results/failure_text.h"

std::string_view FailureText(std::optional<FailureReason> reason) {
    if (!reason) return "未能取得数据";
    switch (*reason) {
        case FailureReason::kUnreachable:
            return "无法连接（引擎、服务商或网站无法访问）";
        case FailureReason::kBlocked:
            return "被搜索引擎的验证页拦截，稍后再试";
        case FailureReason::kRankListMissing:
            return "排名列表尚未下载完成";
        case FailureReason::kKeyRefused:
            return "服务商拒绝了密钥或限制了频率";
        case FailureReason::kNotAHost:
            return "不是网址";
    }
    // Only a value outside the listed enumerators gets here; it is worded like a missing reason.
    return "未能取得数据";
}

std::string_view FailureShortText(FailureReason reason) {
    switch (reason) {
        case FailureReason::kUnreachable:
            return "无法连接";
        case FailureReason::kBlocked:
            return "被拦截";
        case FailureReason::kRankListMissing:
            return "排名列表未下载";
        case FailureReason::kKeyRefused:
            return "密钥被拒";
        case FailureReason::kNotAHost:
            return "不是网址";
    }
    return {};
}
