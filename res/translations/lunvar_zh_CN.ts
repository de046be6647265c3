<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>TCefApplication</name>
    <message>
        <source>The name of this folder is not valid UTF-8:

</source>
        <translation>此文件夹的名称不是有效的 UTF-8：

</translation>
    </message>
    <message>
        <source>These files are missing:

</source>
        <translation>缺少以下文件：

</translation>
    </message>
</context>
<context>
    <name>TCefContextMenu</name>
    <message>
        <source>Cu&amp;t</source>
        <translation>剪切(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>复制(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>粘贴(&amp;P)</translation>
    </message>
    <message>
        <source>Select &amp;all</source>
        <translation>全选(&amp;A)</translation>
    </message>
    <message>
        <source>Copy &amp;link address</source>
        <translation>复制链接地址(&amp;L)</translation>
    </message>
    <message>
        <source>Copy ima&amp;ge</source>
        <translation>复制图片(&amp;G)</translation>
    </message>
</context>
<context>
    <name>TCefFileDialog</name>
    <message>
        <source>Open Files</source>
        <translation>打开文件</translation>
    </message>
    <message>
        <source>Select folder to upload</source>
        <translation>选择要上传的文件夹</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>保存文件</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>打开文件</translation>
    </message>
    <message>
        <source>Accepted types (%1)</source>
        <translation>可接受的类型 (%1)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>所有文件 (*)</translation>
    </message>
</context>
<context>
    <name>TCefNotifications</name>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
</context>
<context>
    <name>TChromium</name>
    <message>
        <source>Javascript Alert - %1</source>
        <translation>JavaScript 提示 - %1</translation>
    </message>
    <message>
        <source>Javascript Confirm - %1</source>
        <translation>JavaScript 确认 - %1</translation>
    </message>
    <message>
        <source>Javascript Prompt - %1</source>
        <translation>JavaScript 输入 - %1</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>Download finished</source>
        <translation>下载完成</translation>
    </message>
    <message>
        <source>Download failed</source>
        <translation>下载失败</translation>
    </message>
    <message>
        <source>%1 was saved in %2.</source>
        <translation>%1 已保存到 %2。</translation>
    </message>
    <message>
        <source>%1 could not be saved.</source>
        <translation>无法保存 %1。</translation>
    </message>
</context>
<context>
    <name>TSaveFileForm</name>
    <message>
        <source>Save file</source>
        <translation>保存文件</translation>
    </message>
</context>
<context>
    <name>TScreenCaptureNotice</name>
    <message>
        <source>Screen sharing</source>
        <translation>屏幕共享</translation>
    </message>
    <message>
        <source>Your screen cannot be shared in a Wayland session: this program&apos;s web engine cannot capture the screen there.

To share your screen, log out and log in again with &quot;GNOME on Xorg&quot; (chosen with the gear button at the login screen).</source>
        <translation>在 Wayland 会话中无法共享您的屏幕：本程序的网页引擎在该会话中无法捕获屏幕。

如需共享屏幕，请注销，然后在登录界面点击齿轮按钮选择“GNOME on Xorg”重新登录。</translation>
    </message>
</context>
<context>
    <name>TShareScreenForm</name>
    <message>
        <source>Entire screen</source>
        <translation>整个屏幕</translation>
    </message>
    <message>
        <source>Share your screen</source>
        <translation>共享您的屏幕</translation>
    </message>
    <message>
        <source>%1 asks to see your screen. Choose what to share:</source>
        <translation>%1 请求查看您的屏幕。请选择要共享的内容：</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>共享</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
</TS>
