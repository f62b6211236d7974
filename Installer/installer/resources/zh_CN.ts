<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AgreementsDlg</name>
    <message>
        <source>Okay</source>
        <translation>我知道了</translation>
    </message>
    <message>
        <source>User agreement</source>
        <translation>用户协议</translation>
    </message>
    <message>
        <source>Text of the user agreement</source>
        <translation>用户协议全文</translation>
    </message>
</context>
<context>
    <name>FinishedWnd</name>
    <message>
        <source>Done</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>打开启动器</translation>
    </message>
    <message>
        <source>Installation complete</source>
        <translation>安装完成</translation>
    </message>
    <message>
        <source>Installation failed</source>
        <translation>安装失败</translation>
    </message>
</context>
<context>
    <name>InstallHelper</name>
    <message>
        <source>Cannot install into the installer&apos;s own folder %1</source>
        <translation>不能安装到安装程序所在的文件夹 %1</translation>
    </message>
    <message>
        <source>Cannot copy %1: its name is not valid text</source>
        <translation>无法复制 %1：文件名不是有效的文本</translation>
    </message>
    <message>
        <source>The installation was interrupted.</source>
        <translation>安装被中断，已撤销。</translation>
    </message>
    <message>
        <source>The launcher was started during the installation.</source>
        <translation>安装过程中启动器被打开，安装已撤销。</translation>
    </message>
    <message>
        <source>No folder to install into was given.</source>
        <translation>没有指定安装文件夹。</translation>
    </message>
    <message>
        <source>Cannot install into the root folder %1</source>
        <translation>不能安装到根文件夹 %1</translation>
    </message>
    <message>
        <source>Cannot read the folder %1</source>
        <translation>无法读取文件夹 %1</translation>
    </message>
    <message>
        <source>Failed to copy %1</source>
        <translation>复制文件失败：%1</translation>
    </message>
    <message>
        <source>Failed to register the product.</source>
        <translation>注册产品信息失败。</translation>
    </message>
    <message>
        <source>Failed to write %1 to disk</source>
        <translation>写入磁盘失败：%1</translation>
    </message>
    <message>
        <source>Another installation into %1 is running.</source>
        <translation>另一个安装程序正在向 %1 安装。</translation>
    </message>
    <message>
        <source>%1 holds the record of an unfinished installation that cannot be cleared up.</source>
        <translation>%1 中有一个无法清理的未完成安装记录。</translation>
    </message>
    <message>
        <source>The package holds two names that differ only in letter case: %1 and %2</source>
        <translation>安装包中有两个名称仅大小写不同：%1 和 %2</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source> could not be installed, see the log file:</source>
        <translation>安装失败，请查看日志文件：</translation>
    </message>
    <message>
        <source> is already installed on</source>
        <translation>已安装</translation>
    </message>
    <message>
        <source> is not installed, are you sure to quit?</source>
        <translation>安装尚未完成，是否确定退出安装？</translation>
    </message>
    <message>
        <source>The root folder cannot hold the installation, please select another folder.</source>
        <translation>不能安装到根文件夹，请选择其他文件夹。</translation>
    </message>
    <message>
        <source> is running, please exit and try again.</source>
        <translation> 正在运行，请退出后重试。</translation>
    </message>
    <message>
        <source>Add to the Start menu</source>
        <translation>添加到“开始菜单”</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Choose a directory</source>
        <translation>选择目录</translation>
    </message>
    <message>
        <source>Generate shortcuts</source>
        <translation>生成快捷方式</translation>
    </message>
    <message>
        <source>I accept</source>
        <translation>我已阅读并认可</translation>
    </message>
    <message>
        <source>Install Path:</source>
        <translation>安装路径：</translation>
    </message>
    <message>
        <source>Okay</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Remain:%1GB</source>
        <translation>剩余空间：%1GB</translation>
    </message>
    <message>
        <source>Required:%1MB</source>
        <translation>所需空间：%1MB</translation>
    </message>
    <message>
        <source>Reselect</source>
        <translation>重新选择</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>重试</translation>
    </message>
    <message>
        <source>The storage is insufficient, please select again.</source>
        <translation>硬盘空间不足，请选择其它位置。</translation>
    </message>
    <message>
        <source>agreement</source>
        <translation>用户协议</translation>
    </message>
    <message>
        <source>CloudGameVela Setup</source>
        <translation>维拉云端安装程序</translation>
    </message>
    <message>
        <source>Minimise</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Choose the install folder</source>
        <translation>选择安装目录</translation>
    </message>
    <message>
        <source>Opens the user agreement</source>
        <translation>打开用户协议</translation>
    </message>
    <message>
        <source>Install now</source>
        <translation>立即安装</translation>
    </message>
    <message>
        <source>Not enough free space for %1</source>
        <translation>磁盘空间不足：%1</translation>
    </message>
    <message>
        <source>%1 is running</source>
        <translation>%1 正在运行</translation>
    </message>
    <message>
        <source>close it and try again</source>
        <translation>请关闭后重试</translation>
    </message>
</context>
<context>
    <name>MsgBox</name>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>温馨提示</translation>
    </message>
    <message>
        <source>Okay</source>
        <translation>确认</translation>
    </message>
</context>
<context>
    <name>ProgressWnd</name>
    <message>
        <source>Installing</source>
        <translation>正在安装...</translation>
    </message>
    <message>
        <source>Installation progress</source>
        <translation>安装进度</translation>
    </message>
</context>
<context>
    <name>Unpacker</name>
    <message>
        <source>Failed to unpack package.</source>
        <translation>解压安装包失败。</translation>
    </message>
</context>
</TS>
