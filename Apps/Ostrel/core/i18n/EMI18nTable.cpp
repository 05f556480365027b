// The dictionary of native texts; keys are the exact Chinese texts that the
// page and the native side use.
#include "EMI18nTable.h"

namespace {

const ZI18nEntry kTable[] = {
    {"霁屿邮件", "Brenlow Mail"},
    {"全功能跨平台桌面邮件客户端", "A full-featured cross-platform desktop mail client"},
    {"写邮件", "Compose"},
    {"收取全部", "Sync All"},
    {"聚合收件箱", "Unified Inbox"},
    {"收件箱", "Inbox"},
    {"星标邮件", "Starred"},
    {"待办邮件", "Todo & Follow-up"},
    {"草稿箱", "Drafts"},
    {"已发送", "Sent"},
    {"归档箱", "Archive"},
    {"垃圾邮件", "Spam"},
    {"已删除", "Trash"},
    {"通讯录", "Contacts"},
    {"日历日程", "Calendar"},
    {"收发规则", "Mail Rules"},
    {"签名与模板", "Signatures & Templates"},
    {"协议诊断", "Protocol Inspector"},
    {"回复", "Reply"},
    {"全部回复", "Reply All"},
    {"转发", "Forward"},
    {"快速回复", "Quick Reply"},
    {"分别发送", "Send Separately"},
    {"定时发送", "Scheduled Send"},
    {"已读回执", "Read Receipt"},
    {"邮件备注", "Mail Note"},
    {"导入 EML", "Import EML"},
    {"导出 EML", "Export EML"},
    {"最小化", "Minimize"},
    {"最大化", "Maximize"},
    {"关闭", "Close"},
    // File dialog titles.
    {"选择要导入的 .eml 邮件文件", "Choose an .eml message file to import"},
    {"选择要添加的邮件附件", "Choose a file to attach"},
    {"附件另存为", "Save Attachment As"},
    {"选择保存全部附件的目录", "Choose a folder for all the attachments"},
    {"导入 vCard (.vcf) 通讯录", "Import vCard (.vcf) Contacts"},
    // Account jobs.
    {"网络任务已取消", "Network job cancelled"},
    {"发送任务已取消", "Sending cancelled"},
    {"未配置邮件服务器地址", "No mail server configured"},
    {"服务器地址包含非法字符", "The server address contains invalid characters"},
    {"STARTTLS 升级前服务器发送了多余数据，连接已中止",
     "The server sent data before the STARTTLS upgrade; the connection was closed"},
    {"服务器不支持 %s 认证，未加密连接不会降级 (服务器支持: %s)",
     "The server does not offer %s authentication; an unencrypted connection is never "
     "downgraded (server offers: %s)"},
    // Account status when a saved secret cannot be unsealed.
    {"已保存的密码无法解密，请重新输入密码",
     "The saved password cannot be decrypted; please enter the password again"},
    {"已保存的代理密码无法解密，请重新输入代理密码",
     "The saved proxy password cannot be decrypted; please enter the proxy password again"},
};

} // namespace

const ZI18nEntry* EMI18nTable(int32_t* count) {
    *count = static_cast<int32_t>(sizeof kTable / sizeof kTable[0]);
    return kTable;
}
