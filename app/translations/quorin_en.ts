<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Artwork</name>
    <message>
        <source>音乐</source>
        <translation>Music</translation>
    </message>
    <message>
        <source>话筒</source>
        <translation>Mic</translation>
    </message>
    <message>
        <source>效果</source>
        <translation>Effect</translation>
    </message>
    <message>
        <source>通道音量</source>
        <translation>Channel volumes</translation>
    </message>
    <message>
        <source>变调</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>输入</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>激励</source>
        <translation>Exciter</translation>
    </message>
</context>
<context>
    <name>C_Button</name>
    <message>
        <source>按钮</source>
        <translation>Button</translation>
    </message>
</context>
<context>
    <name>CommIndicator</name>
    <message>
        <source>通信指示器  双击清空显示  可拉长或宽</source>
        <translation>Traffic log  Double-click to clear  Resizable</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>保存到文件...</source>
        <translation>Save to File...</translation>
    </message>
    <message>
        <source>保存通信记录</source>
        <translation>Save Traffic Log</translation>
    </message>
    <message>
        <source>文本文件 (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
    <message>
        <source>无法保存通信记录：%1</source>
        <translation>Could not save the traffic log: %1</translation>
    </message>
</context>
<context>
    <name>CommLog</name>
    <message>
        <source>发送: </source>
        <translation>Sent: </translation>
    </message>
    <message>
        <source>发送: FC 同步字</source>
        <translation>Sent: FC sync</translation>
    </message>
    <message>
        <source>接收: </source>
        <translation>Received: </translation>
    </message>
</context>
<context>
    <name>CompareWindow</name>
    <message>
        <source>取用所选</source>
        <translation>Take Selected</translation>
    </message>
    <message>
        <source>全部取用</source>
        <translation>Take All</translation>
    </message>
    <message>
        <source>全部发送到机器</source>
        <translation>Send All to Unit</translation>
    </message>
    <message>
        <source>比较</source>
        <translation>Compare</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Setting</translation>
    </message>
    <message>
        <source>编辑器</source>
        <translation>Editor</translation>
    </message>
    <message numerus="yes">
        <source>%n 项不同</source>
        <translation>
            <numerusform>%n setting differs</numerusform>
            <numerusform>%n settings differ</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>LimitsPanel</name>
    <message>
        <source>最小</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>最大</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>模式</source>
        <translation>Pre</translation>
    </message>
    <message>
        <source>开机</source>
        <translation>Power-on</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>应用程序检测到您的电脑的当前DPI设置为120或其它值（正常情况下是96DPI），本程序在非96DPI下显示可能不正常，因此建议将系统DPI更改为96DPI。</source>
        <translation>The program has found that your computer is set to 120 DPI or another value (normally 96 DPI). At a DPI other than 96 the program may not display correctly, so setting the system to 96 DPI is recommended.</translation>
    </message>
    <message>
        <source>XP系统请按下面方法更改： 在“桌面”上点击右键，选择“属性”，在“设置”选项卡上点“高级”，然后在“常规”选项卡上将DPI设置改为“正常尺寸（96DPI）”，重新启动电脑即可</source>
        <translation>On Windows XP: right-click the desktop, choose &quot;Properties&quot;, click &quot;Advanced&quot; on the &quot;Settings&quot; tab, then on the &quot;General&quot; tab set the DPI setting to &quot;Normal size (96 DPI)&quot; and restart the computer.</translation>
    </message>
    <message>
        <source>Vista系统请按下面方法更改： 在“桌面”上点击右键，选择“个性化”，在左边的任务项处点击“调整字体大小(DPI)”然后选择默认比例，重新启动电脑即可</source>
        <translation>On Windows Vista: right-click the desktop, choose &quot;Personalize&quot;, click &quot;Adjust font size (DPI)&quot; among the tasks on the left, choose the default scale and restart the computer.</translation>
    </message>
    <message>
        <source>点击确定退出应用程序。</source>
        <translation>Click OK to quit the program.</translation>
    </message>
    <message>
        <source>您的电脑显示器分辨率太低,至少需要930*560才能正常显示本程序界面,按确定退出.</source>
        <translation>Your screen resolution is too low: the program needs at least 930*560 to display its window. Click OK to quit.</translation>
    </message>
</context>
<context>
    <name>MainFrm</name>
    <message>
        <source>确定要退出应用程序吗？</source>
        <translation>Do you really want to quit the program?</translation>
    </message>
    <message>
        <source>撤销</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>重做</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>与机器比较</source>
        <translation>Compare with Unit</translation>
    </message>
    <message>
        <source>与文件比较...</source>
        <translation>Compare with File...</translation>
    </message>
    <message>
        <source>上传并校验</source>
        <translation>Upload and Verify</translation>
    </message>
    <message>
        <source>通信指示器</source>
        <translation>Traffic Log</translation>
    </message>
    <message>
        <source>机器</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>一致</source>
        <translation>No differences</translation>
    </message>
    <message>
        <source>一致：机器已收到全部设置</source>
        <translation>No differences: the unit has received every setting</translation>
    </message>
    <message>
        <source>无权打开串口 %1。
请运行 %2，然后重新登录。</source>
        <translation>Not allowed to open the serial port %1.
Run %2, then log in again.</translation>
    </message>
    <message>
        <source>连接成功</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>型号不匹配</source>
        <translation>Wrong model</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>与目标通信连接超时，已断开连接。</source>
        <translation>The unit stopped answering; the connection is closed.</translation>
    </message>
    <message>
        <source>不可用！</source>
        <translation>Not available!</translation>
    </message>
    <message>
        <source>已复位所有设置值！</source>
        <translation>All settings have been reset!</translation>
    </message>
    <message>
        <source>均衡</source>
        <translation>EQ</translation>
    </message>
    <message>
        <source>辅助</source>
        <translation>More</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>上传</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>双击清空显示 , 可拉长或宽</source>
        <translation>Double-click to clear, drag to resize</translation>
    </message>
    <message>
        <source>还没有连接到目标机。</source>
        <translation>Not connected to the unit yet.</translation>
    </message>
    <message>
        <source>从机器读数据时出错！</source>
        <translation>Error while reading data from the unit!</translation>
    </message>
</context>
<context>
    <name>SettingsDialogs</name>
    <message>
        <source>无法读取配置文件：%1</source>
        <translation>Cannot read the settings file: %1</translation>
    </message>
    <message>
        <source>配置文件不完整：%1
缺少 %2，未导入任何设置。</source>
        <translation>The settings file is incomplete: %1
%2 is missing; no setting was imported.</translation>
    </message>
    <message>
        <source>您导入的文件不是%1的配置文件。</source>
        <translation>The file you imported is not a %1 settings file.</translation>
    </message>
    <message>
        <source>导入的数据有错误！</source>
        <translation>The imported data contains errors!</translation>
    </message>
    <message>
        <source>无法保存配置文件：%1</source>
        <translation>Cannot save the settings file: %1</translation>
    </message>
</context>
<context>
    <name>UserFormValue</name>
    <message>
        <source>音响配置文件 (*.txt)       </source>
        <translation>Sound settings files (*.txt)       </translation>
    </message>
    <message>
        <source>浏览配置文件</source>
        <translation>Open Settings File</translation>
    </message>
    <message>
        <source>保存配置文件</source>
        <translation>Save Settings File</translation>
    </message>
</context>
</TS>
