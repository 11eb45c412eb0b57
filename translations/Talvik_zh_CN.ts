<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Main</name>
    <message>
        <source>Last attempt: %1</source>
        <translation>上次尝试：%1</translation>
    </message>
    <message>
        <source>Nobody is signed in, but the print station %1 could not be reached to withdraw the registration, which it may still hold.</source>
        <translation>当前无人登录，但无法连接打印站 %1 以撤销登记，该打印站可能仍保留此登记。</translation>
    </message>
    <message>
        <source>Nobody is signed in, but the print station %1 refused to withdraw the registration, which it may still hold.</source>
        <translation>当前无人登录，但打印站 %1 拒绝撤销登记，该打印站可能仍保留此登记。</translation>
    </message>
    <message>
        <source>Not registered: no print station is chosen.</source>
        <translation>未登记：尚未选择打印站。</translation>
    </message>
    <message>
        <source>Not registered: nobody is signed in. The registration at %1 was withdrawn.</source>
        <translation>未登记：当前无人登录。已撤销在 %1 的登记。</translation>
    </message>
    <message>
        <source>Not registered: the print station %1 could not be reached to register %2.</source>
        <translation>未登记：无法连接打印站 %1 以登记 %2。</translation>
    </message>
    <message>
        <source>Not registered: the print station %1 refused the registration for %2.</source>
        <translation>未登记：打印站 %1 拒绝了 %2 的登记。</translation>
    </message>
    <message>
        <source>Registered at %1 for %2.</source>
        <translation>已在 %1 为 %2 登记。</translation>
    </message>
    <message>
        <source>The choice holds until exit but could not be saved to %1: %2</source>
        <translation>此选择在退出前有效，但无法保存到 %1：%2</translation>
    </message>
    <message>
        <source>The choice holds until exit but could not be saved to %1: %2. Nothing is sent to the print station until it is saved.</source>
        <translation>此选择在退出前有效，但无法保存到 %1：%2。在保存成功之前，不会向打印站发送任何内容。</translation>
    </message>
    <message>
        <source>brand</source>
        <translation>品牌</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>currentprinter</source>
        <translation>当前打印机</translation>
    </message>
    <message>
        <source>currentuser</source>
        <translation>当前用户</translation>
    </message>
    <message>
        <source>devicename</source>
        <translation>设备名称</translation>
    </message>
    <message>
        <source>directoutputdevice</source>
        <translation>直接输出设备</translation>
    </message>
    <message>
        <source>directprinter</source>
        <translation>直连打印机</translation>
    </message>
    <message>
        <source>exchange timed out after %1</source>
        <translation>请求超时（%1 内无完整回复）</translation>
    </message>
    <message>
        <source>exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>none</source>
        <translation>无</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>port</source>
        <translation>端口</translation>
    </message>
    <message>
        <source>preference</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>printerinfo</source>
        <translation>打印机信息</translation>
    </message>
    <message>
        <source>reply body incomplete, %1 of %2 bytes</source>
        <translation>回复内容不完整，只收到 %2 字节中的 %1 字节</translation>
    </message>
    <message>
        <source>reply body incomplete, the compressed data ends early</source>
        <translation>回复内容不完整，压缩数据提前结束</translation>
    </message>
    <message>
        <source>reply body unreadable, the compressed data is damaged</source>
        <translation>回复内容无法读取，压缩数据已损坏</translation>
    </message>
    <message>
        <source>reply body larger than %1</source>
        <translation>回复内容超过 %1</translation>
    </message>
    <message>
        <source>serverurl</source>
        <translation>服务器地址</translation>
    </message>
    <message>
        <source>signin</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>username</source>
        <translation>用户名</translation>
    </message>
    <message>
        <source>The machine-wide settings in %1 could not be read: %2. Nothing is sent to the print station until you confirm a choice from the menu.</source>
        <translation>无法读取 %1 中的本机默认设置：%2。在您从菜单中确认一项选择之前，不会向打印站发送任何内容。</translation>
    </message>
    <message>
        <source>The machine-wide settings in %1 were read in part: %2. Nothing is sent to the print station until you confirm a choice from the menu.</source>
        <translation>%1 中的本机默认设置仅读取了一部分：%2。在您从菜单中确认一项选择之前，不会向打印站发送任何内容。</translation>
    </message>
    <message>
        <source>The settings in %1 could not be read: %2. The client starts without them and sends nothing to the print station until you confirm a choice from the menu.</source>
        <translation>无法读取 %1 中的设置：%2。客户端将不使用这些设置启动，在您从菜单中确认一项选择之前，不会向打印站发送任何内容。</translation>
    </message>
    <message>
        <source>The settings in %1 were read in part: %2. The client uses what it could read and sends nothing to the print station until you confirm a choice from the menu.</source>
        <translation>%1 中的设置仅读取了一部分：%2。客户端将使用已读取的内容，在您从菜单中确认一项选择之前，不会向打印站发送任何内容。</translation>
    </message>
    <message>
        <source>Set by your administrator; it cannot be changed here.</source>
        <translation>此项由管理员设置，无法在此更改。</translation>
    </message>
</context>
</TS>
