<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ArchiveControl</name>
    <message>
        <source>打开存档文件夹</source>
        <translation>Open the archive folder</translation>
    </message>
    <message>
        <source>打开达到上限时存档的日志所在的文件夹</source>
        <translation>Open the folder of the records archived at the limit</translation>
    </message>
    <message>
        <source>达到上限时存档</source>
        <translation>Archive at the limit</translation>
    </message>
    <message>
        <source>日志条数达到上限而清空之前，先把这些日志存档到文件</source>
        <translation>Before the log is cleared at its limit, archive its records to files</translation>
    </message>
    <message>
        <source>日志已达到%1条的上限，之前的日志已清空（未存档）</source>
        <translation>The log reached its limit of %1 records; the earlier records were cleared (not archived)</translation>
    </message>
    <message>
        <source>日志已达到%1条的上限，之前的日志已存档到%2</source>
        <translation>The log reached its limit of %1 records; the earlier records were archived to %2</translation>
    </message>
    <message>
        <source>日志已达到上限，之前的日志存档失败</source>
        <translation>The log reached its limit; archiving the earlier records failed</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>无法打开存档文件夹：%1</source>
        <translation>Cannot open the archive folder: %1</translation>
    </message>
    <message>
        <source>日志已达到%1条的上限，之前的日志已清空，仍保存在会话日志文件夹%2中</source>
        <translation>The log reached its limit of %1 records; the earlier records were cleared and are kept in the session journal folder %2</translation>
    </message>
</context>
<context>
    <name>ArchiveWriter</name>
    <message>
        <source>无法创建存档文件夹</source>
        <translation>Cannot create the archive folder</translation>
    </message>
    <message>
        <source>写入存档失败</source>
        <translation>Writing the archive failed</translation>
    </message>
</context>
<context>
    <name>ConnectionDialog</name>
    <message>
        <source>连接到ZelkC失败！</source>
        <translation>Connecting to ZelkC failed!</translation>
    </message>
    <message>
        <source>连接到ZelkBoard失败！</source>
        <translation>Connecting to ZelkBoard failed!</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>已连接</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>连接设置</source>
        <translation>Connection settings</translation>
    </message>
    <message>
        <source>选择要获取的日志：</source>
        <translation>Choose the logs to receive:</translation>
    </message>
</context>
<context>
    <name>CrashNotice</name>
    <message>
        <source>程序崩溃！ 
%1 的转储文件为： %2.</source>
        <translation>The program crashed!
The dump file of %1 is: %2.</translation>
    </message>
</context>
<context>
    <name>DockLayout</name>
    <message>
        <source>时间分布</source>
        <translation>Time overview</translation>
    </message>
    <message>
        <source>显示各时间段的日志数量</source>
        <translation>Show the number of records per time span</translation>
    </message>
    <message>
        <source>记录详情</source>
        <translation>Record details</translation>
    </message>
    <message>
        <source>显示当前记录的全部内容</source>
        <translation>Show the whole current record</translation>
    </message>
    <message>
        <source>该时间段内没有可显示的日志</source>
        <translation>No records to show in this time span</translation>
    </message>
</context>
<context>
    <name>FileSession</name>
    <message>
        <source>只能拖入本地的日志文件（.txt）</source>
        <translation>Only local log files (.txt) can be dropped</translation>
    </message>
    <message>
        <source>以其他编码重新打开</source>
        <translation>Reopen with another encoding</translation>
    </message>
    <message>
        <source>最近打开</source>
        <translation>Recent files</translation>
    </message>
    <message>
        <source>清除列表</source>
        <translation>Clear list</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>请断开与日志模块的连接后再打开日志文件，以避免日志混乱</source>
        <translation>Disconnect from the log libraries before opening a log file, so that the records do not mix</translation>
    </message>
    <message>
        <source>打开日志</source>
        <translation>Open log</translation>
    </message>
    <message>
        <source>正在加载日志文件，请在加载完成后再打开</source>
        <translation>A log file is loading, please open the next one when it has finished</translation>
    </message>
    <message>
        <source>系统编码（%1）</source>
        <translation>System encoding (%1)</translation>
    </message>
    <message>
        <source>编码：</source>
        <translation>Encoding:</translation>
    </message>
    <message>
        <source>文件已不存在，已从最近打开的列表中移除：
%1</source>
        <translation>The file no longer exists and was removed from the recent files:
%1</translation>
    </message>
    <message>
        <source>文件编码：%1</source>
        <translation>File encoding: %1</translation>
    </message>
    <message>
        <source>文件在读取时已改变</source>
        <translation>The file changed while it was read</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>无法打开日志文件：%1
%2</source>
        <translation>Cannot open the log file: %1
%2</translation>
    </message>
    <message>
        <source>文件中的日志超过%1条的上限，只加载了最后%1条，开头的%2条未加载</source>
        <translation>The file holds more than the limit of %1 records: only its last %1 were loaded, the first %2 were left out</translation>
    </message>
    <message>
        <source>未从文件中获取到日志，请核对文件格式！</source>
        <translation>No log records were found in the file, please check its format!</translation>
    </message>
    <message>
        <source>未从这些文件中获取到日志，请核对文件格式：%1</source>
        <translation>No log records were found in these files; please check their format: %1</translation>
    </message>
    <message>
        <source>日志文件是空的：</source>
        <translation>The log file is empty:</translation>
    </message>
    <message>
        <source>只能打开 .txt 日志文件或其压缩包：%1</source>
        <translation>Only .txt log files, or compressed logs and archives of them, can be opened: %1</translation>
    </message>
    <message>
        <source>%1 已损坏，只读取了损坏之前的 %2 字节（%3）</source>
        <translation>%1 is damaged: only the %2 bytes before the damage were read (%3)</translation>
    </message>
    <message>
        <source>%1 已加密，未读取</source>
        <translation>%1 is encrypted and was not read</translation>
    </message>
    <message>
        <source>%1 解压后过大，可能是恶意文件，未读取</source>
        <translation>%1 unpacks far too large, likely a hostile file, and was not read</translation>
    </message>
</context>
<context>
    <name>FilterControl</name>
    <message>
        <source>筛选结果</source>
        <translation>Filter result</translation>
    </message>
    <message>
        <source>筛选预设</source>
        <translation>Filter Presets</translation>
    </message>
    <message>
        <source>（无预设）</source>
        <translation>(no presets)</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>共筛选出%1条</source>
        <translation>%1 records filtered</translation>
    </message>
</context>
<context>
    <name>FilterDialog</name>
    <message>
        <source>筛选</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>时间范围：</source>
        <translation>Time range:</translation>
    </message>
    <message>
        <source>任何时间</source>
        <translation>Any time</translation>
    </message>
    <message>
        <source>近1小时</source>
        <translation>Last hour</translation>
    </message>
    <message>
        <source>近12小时</source>
        <translation>Last 12 hours</translation>
    </message>
    <message>
        <source>近24小时</source>
        <translation>Last 24 hours</translation>
    </message>
    <message>
        <source>近7天</source>
        <translation>Last 7 days</translation>
    </message>
    <message>
        <source>自定义范围</source>
        <translation>Custom range</translation>
    </message>
    <message>
        <source>从：</source>
        <translation>From:</translation>
    </message>
    <message>
        <source>到：</source>
        <translation>To:</translation>
    </message>
    <message>
        <source>消息类型：</source>
        <translation>Message types:</translation>
    </message>
    <message>
        <source>信息</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>关键词：</source>
        <translation>Keyword:</translation>
    </message>
    <message>
        <source>区分大小写</source>
        <translation>Case sensitive</translation>
    </message>
    <message>
        <source>全词匹配</source>
        <translation>Whole word</translation>
    </message>
    <message>
        <source>使用正则表达式</source>
        <translation>Regular expression</translation>
    </message>
    <message>
        <source>线程号：</source>
        <translation>Threads:</translation>
    </message>
    <message>
        <source>设备：</source>
        <translation>Boards:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>%1 条记录的时间无效，不在范围内</source>
        <translation>%1 records have impossible times and are outside the range</translation>
    </message>
    <message>
        <source>预设：</source>
        <translation>Preset:</translation>
    </message>
    <message>
        <source>选择预设</source>
        <translation>Choose a preset</translation>
    </message>
    <message>
        <source>保存为预设…</source>
        <translation>Save as Preset…</translation>
    </message>
    <message>
        <source>导入…</source>
        <translation>Import…</translation>
    </message>
    <message>
        <source>导出…</source>
        <translation>Export…</translation>
    </message>
    <message>
        <source>排除关键字：</source>
        <translation>Exclude keyword:</translation>
    </message>
    <message>
        <source>保存为预设</source>
        <translation>Save as Preset</translation>
    </message>
    <message>
        <source>预设名称：</source>
        <translation>Preset name:</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>预设“%1”已存在，要替换吗？</source>
        <translation>The preset “%1” already exists. Replace it?</translation>
    </message>
    <message>
        <source>导入预设</source>
        <translation>Import Preset</translation>
    </message>
    <message>
        <source>筛选预设 (*.json)</source>
        <translation>Filter presets (*.json)</translation>
    </message>
    <message>
        <source>筛选预设</source>
        <translation>Filter Presets</translation>
    </message>
    <message>
        <source>导出预设</source>
        <translation>Export Preset</translation>
    </message>
    <message>
        <source>上下文：</source>
        <translation>Context:</translation>
    </message>
    <message>
        <source> 条</source>
        <translation> records</translation>
    </message>
    <message>
        <source>每条筛选出的记录前后各显示这么多条记录</source>
        <translation>Show this many records before and after each record that passes the filter</translation>
    </message>
</context>
<context>
    <name>FilterPreset</name>
    <message>
        <source>字段“%1”应为对象</source>
        <translation>The field “%1” must be an object</translation>
    </message>
    <message>
        <source>未知的字段“%1”</source>
        <translation>Unknown field “%1”</translation>
    </message>
    <message>
        <source>字段“%1”应为文本</source>
        <translation>The field “%1” must be text</translation>
    </message>
    <message>
        <source>字段“%1”应为真假值</source>
        <translation>The field “%1” must be true or false</translation>
    </message>
    <message>
        <source>字段“%1”不是有效的正则表达式：%2</source>
        <translation>The field “%1” is not a valid regular expression: %2</translation>
    </message>
    <message>
        <source>不是有效的 JSON：%1（第%2个字节）</source>
        <translation>Not valid JSON: %1 (at byte %2)</translation>
    </message>
    <message>
        <source>不是预设：内容不是 JSON 对象</source>
        <translation>Not a preset: the content is not a JSON object</translation>
    </message>
    <message>
        <source>缺少字段“%1”</source>
        <translation>The field “%1” is missing</translation>
    </message>
    <message>
        <source>字段“%1”应为整数</source>
        <translation>The field “%1” must be a whole number</translation>
    </message>
    <message>
        <source>未知的预设版本：%1</source>
        <translation>Unknown preset version: %1</translation>
    </message>
    <message>
        <source>字段“%1”应为以下之一：%2</source>
        <translation>The field “%1” must be one of: %2</translation>
    </message>
    <message>
        <source>字段“%1”应为时间，如 %2</source>
        <translation>The field “%1” must be a time, such as %2</translation>
    </message>
    <message>
        <source>开始时间晚于结束时间</source>
        <translation>The begin time is later than the end time</translation>
    </message>
    <message>
        <source>字段“%1”应为数组</source>
        <translation>The field “%1” must be an array</translation>
    </message>
    <message>
        <source>字段“%1”只能包含 %2</source>
        <translation>The field “%1” may hold only %2</translation>
    </message>
    <message>
        <source>字段“%1”只能包含整数</source>
        <translation>The field “%1” may hold only whole numbers</translation>
    </message>
    <message>
        <source>字段“%1”只能包含文本</source>
        <translation>The field “%1” may hold only texts</translation>
    </message>
    <message>
        <source>无法读取预设文件“%1”：%2</source>
        <translation>Cannot read the preset file “%1”: %2</translation>
    </message>
    <message>
        <source>预设文件“%1”无效：%2</source>
        <translation>The preset file “%1” is not valid: %2</translation>
    </message>
    <message>
        <source>文件过大</source>
        <translation>the file is too large</translation>
    </message>
    <message>
        <source>无法写入预设文件“%1”：%2</source>
        <translation>Cannot write the preset file “%1”: %2</translation>
    </message>
    <message>
        <source>无法创建文件夹</source>
        <translation>the folder cannot be created</translation>
    </message>
    <message>
        <source>字段“%1”应为 0 到 %2 之间的整数</source>
        <translation>Field &quot;%1&quot; must be a whole number from 0 to %2</translation>
    </message>
</context>
<context>
    <name>FollowControl</name>
    <message>
        <source>跟随文件</source>
        <translation>Follow Files</translation>
    </message>
    <message>
        <source>打开的日志文件增长时，把新写入的日志加入表格</source>
        <translation>Add the records written to an open log file to the table as the file grows</translation>
    </message>
    <message>
        <source>文件已被截断，从头继续跟随：%1</source>
        <translation>The file was truncated; following it again from its start: %1</translation>
    </message>
    <message>
        <source>文件已被替换，从新文件的开头继续跟随：%1</source>
        <translation>The file was replaced; following the new file from its start: %1</translation>
    </message>
    <message>
        <source>文件已不存在，不再跟随：%1</source>
        <translation>The file no longer exists and is no longer followed: %1</translation>
    </message>
    <message>
        <source>此编码的文件无法跟随：%1</source>
        <translation>Files in this encoding cannot be followed: %1</translation>
    </message>
</context>
<context>
    <name>GoToTimeDialog</name>
    <message>
        <source>跳转到时间</source>
        <translation>Go to Time</translation>
    </message>
    <message>
        <source>时间（如 09:41 或 23/11/28 09:41:07.5；不写日期时为当前记录的日期）：</source>
        <translation>Time (such as 09:41 or 23/11/28 09:41:07.5; without a date, the current record&apos;s date):</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>无法识别的时间“%1”：请输入 时:分[:秒[.小数]]，前面可加 年/月/日</source>
        <translation>Cannot read the time &quot;%1&quot;: enter hours:minutes[:seconds[.fraction]], optionally after year/month/day</translation>
    </message>
</context>
<context>
    <name>HelpMenu</name>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>ZelkLogViewer %1
Qt %2
设置文件：%3
存档文件夹：%4</source>
        <translation>ZelkLogViewer %1
Qt %2
Settings file: %3
Archive folder: %4</translation>
    </message>
</context>
<context>
    <name>HighlightControl</name>
    <message>
        <source>高亮规则…</source>
        <translation>Highlight rules…</translation>
    </message>
    <message>
        <source>用自己的规则为日志着色：整行或只为匹配的文字</source>
        <translation>Colour the records by your own rules: whole rows or only the matched text</translation>
    </message>
    <message>
        <source>保存的高亮规则无法读取，已忽略：%1</source>
        <translation>The saved highlight rules cannot be read and were ignored: %1</translation>
    </message>
    <message>
        <source>快速高亮：%1</source>
        <translation>Quick highlight: %1</translation>
    </message>
</context>
<context>
    <name>HighlightMatcher</name>
    <message>
        <source>高亮规则“%1”已停用：它的正则表达式在一条记录上回溯超过%2步，会使窗口停止响应</source>
        <translation>Highlight rule &quot;%1&quot; was stopped: its regular expression backtracked more than %2 steps on one record, which would freeze the window</translation>
    </message>
    <message>
        <source>高亮规则“%1”已停用：它在一次绘制中匹配用时超过%2毫秒，会使窗口停止响应</source>
        <translation>Highlight rule &quot;%1&quot; was stopped: its matching took more than %2 ms in one paint, which would freeze the window</translation>
    </message>
</context>
<context>
    <name>HighlightRule</name>
    <message>
        <source>规则应为 JSON 对象</source>
        <translation>A rule must be a JSON object</translation>
    </message>
    <message>
        <source>未知的字段“%1”</source>
        <translation>Unknown field “%1”</translation>
    </message>
    <message>
        <source>缺少字段“%1”</source>
        <translation>The field “%1” is missing</translation>
    </message>
    <message>
        <source>字段“%1”应为文本</source>
        <translation>The field “%1” must be text</translation>
    </message>
    <message>
        <source>字段“%1”应为真假值</source>
        <translation>The field “%1” must be true or false</translation>
    </message>
    <message>
        <source>字段“%1”应为以下之一：%2</source>
        <translation>The field “%1” must be one of: %2</translation>
    </message>
    <message>
        <source>字段“%1”应为数组</source>
        <translation>The field “%1” must be an array</translation>
    </message>
    <message>
        <source>字段“%1”只能包含 %2</source>
        <translation>The field “%1” may hold only %2</translation>
    </message>
    <message>
        <source>字段“%1”应为颜色，如 %2，或为空</source>
        <translation>Field &quot;%1&quot; must be a colour such as %2, or empty</translation>
    </message>
    <message>
        <source>字段“%1”不能为空</source>
        <translation>Field &quot;%1&quot; must not be empty</translation>
    </message>
    <message>
        <source>字段“%1”不是有效的正则表达式：%2</source>
        <translation>The field “%1” is not a valid regular expression: %2</translation>
    </message>
</context>
<context>
    <name>HighlightRuleSet</name>
    <message>
        <source>不是有效的 JSON：%1（第%2个字节）</source>
        <translation>Not valid JSON: %1 (at byte %2)</translation>
    </message>
    <message>
        <source>不是高亮规则：内容不是 JSON 对象</source>
        <translation>Not highlight rules: the content is not a JSON object</translation>
    </message>
    <message>
        <source>缺少字段“%1”</source>
        <translation>The field “%1” is missing</translation>
    </message>
    <message>
        <source>字段“%1”应为整数</source>
        <translation>The field “%1” must be a whole number</translation>
    </message>
    <message>
        <source>未知的高亮规则版本：%1</source>
        <translation>Unknown highlight rules version: %1</translation>
    </message>
    <message>
        <source>未知的字段“%1”</source>
        <translation>Unknown field “%1”</translation>
    </message>
    <message>
        <source>字段“%1”应为数组</source>
        <translation>The field “%1” must be an array</translation>
    </message>
    <message>
        <source>第%1条规则：%2</source>
        <translation>Rule %1: %2</translation>
    </message>
    <message>
        <source>无法读取高亮规则文件“%1”：%2</source>
        <translation>Cannot read the highlight rules file &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>高亮规则文件“%1”无效：%2</source>
        <translation>The highlight rules file &quot;%1&quot; is not valid: %2</translation>
    </message>
    <message>
        <source>文件过大</source>
        <translation>the file is too large</translation>
    </message>
    <message>
        <source>无法写入高亮规则文件“%1”：%2</source>
        <translation>Cannot write the highlight rules file &quot;%1&quot;: %2</translation>
    </message>
</context>
<context>
    <name>HighlightRulesDialog</name>
    <message>
        <source>高亮规则</source>
        <translation>Highlight rules</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>上移</source>
        <translation>Move up</translation>
    </message>
    <message>
        <source>下移</source>
        <translation>Move down</translation>
    </message>
    <message>
        <source>导入…</source>
        <translation>Import…</translation>
    </message>
    <message>
        <source>导出…</source>
        <translation>Export…</translation>
    </message>
    <message>
        <source>名称：</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>模式：</source>
        <translation>Pattern:</translation>
    </message>
    <message>
        <source>区分大小写</source>
        <translation>Case sensitive</translation>
    </message>
    <message>
        <source>全词匹配</source>
        <translation>Whole word</translation>
    </message>
    <message>
        <source>使用正则表达式</source>
        <translation>Regular expression</translation>
    </message>
    <message>
        <source>消息</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>源文件</source>
        <translation>Source file</translation>
    </message>
    <message>
        <source>整行</source>
        <translation>Whole line</translation>
    </message>
    <message>
        <source>查找范围：</source>
        <translation>Look in:</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>库：</source>
        <translation>Library:</translation>
    </message>
    <message>
        <source>类型（不选为全部）：</source>
        <translation>Types (none ticked: all):</translation>
    </message>
    <message>
        <source>仅匹配文字</source>
        <translation>Matched text only</translation>
    </message>
    <message>
        <source>着色：</source>
        <translation>Colour:</translation>
    </message>
    <message>
        <source>文字颜色</source>
        <translation>Text colour</translation>
    </message>
    <message>
        <source>背景颜色</source>
        <translation>Background colour</translation>
    </message>
    <message>
        <source>模式不能为空</source>
        <translation>The pattern must not be empty</translation>
    </message>
    <message>
        <source>（已停用：过慢）</source>
        <translation> (stopped: too slow)</translation>
    </message>
    <message>
        <source>此规则匹配过慢或回溯过多，已停用；修改后按“确定”可重新启用。</source>
        <translation>This rule was stopped for matching too slowly or backtracking too much; change it and press OK to start it again.</translation>
    </message>
    <message>
        <source>选择颜色</source>
        <translation>Choose a colour</translation>
    </message>
    <message>
        <source>新规则</source>
        <translation>New rule</translation>
    </message>
    <message>
        <source>导入高亮规则</source>
        <translation>Import highlight rules</translation>
    </message>
    <message>
        <source>高亮规则 (*.json)</source>
        <translation>Highlight rules (*.json)</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>导出高亮规则</source>
        <translation>Export highlight rules</translation>
    </message>
    <message>
        <source>规则“%1”：%2</source>
        <translation>Rule &quot;%1&quot;: %2</translation>
    </message>
</context>
<context>
    <name>JournalControl</name>
    <message>
        <source>打开会话日志文件夹</source>
        <translation>Open the session journal folder</translation>
    </message>
    <message>
        <source>打开实时日志的会话日志所在的文件夹</source>
        <translation>Open the folder of the live records&apos; session journals</translation>
    </message>
    <message>
        <source>会话日志大小上限…</source>
        <translation>Session journal size limit…</translation>
    </message>
    <message>
        <source>会话日志最多占用的磁盘空间，超出时先删除最早的会话</source>
        <translation>The most disk space the session journals take; beyond it the oldest sessions are deleted first</translation>
    </message>
    <message>
        <source>记录会话日志</source>
        <translation>Keep a session journal</translation>
    </message>
    <message>
        <source>把收到的每条实时日志随即写入磁盘上的会话日志</source>
        <translation>Write every live record to a session journal on the disk as it arrives</translation>
    </message>
    <message>
        <source>会话日志大小上限</source>
        <translation>Session journal size limit</translation>
    </message>
    <message>
        <source>所有会话日志合计最多占用（MB）：</source>
        <translation>All session journals together take at most (MB):</translation>
    </message>
    <message>
        <source>会话日志已停止写入：%1</source>
        <translation>The session journal stopped: %1</translation>
    </message>
    <message>
        <source>会话日志已恢复写入：%1</source>
        <translation>The session journal resumed in %1</translation>
    </message>
    <message>
        <source>无法打开会话日志文件夹：%1</source>
        <translation>Cannot open the session journal folder: %1</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>上次会话未正常结束，是否打开其记录的 %1 条日志？</source>
        <translation>The last session did not end normally. Open the %1 records of its journal?</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>不打开</source>
        <translation>Do not open</translation>
    </message>
    <message>
        <source>无论是否保存，这些日志都保留在会话日志中。</source>
        <translation>Saved or not, these records stay in the session journal.</translation>
    </message>
</context>
<context>
    <name>JournalWriter</name>
    <message>
        <source>无法创建文件夹%1</source>
        <translation>Cannot create the folder %1</translation>
    </message>
    <message>
        <source>无法写入</source>
        <translation>Cannot write</translation>
    </message>
    <message>
        <source>权限不足或磁盘已满</source>
        <translation>permission denied or disk full</translation>
    </message>
    <message>
        <source>文件夹不存在</source>
        <translation>The folder is missing:</translation>
    </message>
    <message>
        <source>已被删除或移走</source>
        <translation>it was deleted or moved</translation>
    </message>
    <message>
        <source>无法创建</source>
        <translation>Cannot create</translation>
    </message>
    <message>
        <source>文件已被删除</source>
        <translation>The file was deleted:</translation>
    </message>
    <message>
        <source>会话日志将写入新文件</source>
        <translation>the journal goes on in a new file</translation>
    </message>
</context>
<context>
    <name>LanguageMenu</name>
    <message>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>System language</translation>
    </message>
    <message>
        <source>中文</source>
        <translation>中文</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>语言将在下次启动时生效。</source>
        <translation>The language takes effect at the next start.</translation>
    </message>
</context>
<context>
    <name>LogModel</name>
    <message>
        <source>没有要保存的日志数据！</source>
        <translation>There are no log records to save!</translation>
    </message>
    <message>
        <source>文件正在保存中，请稍后再试</source>
        <translation>The file is being saved, please try again later</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>线程号</source>
        <translation>Thread</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>消息</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>源文件</source>
        <translation>Source file</translation>
    </message>
    <message>
        <source>行号</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>来源</source>
        <translation>Library</translation>
    </message>
    <message>
        <source>间隔</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>相对时间</source>
        <translation>Relative time</translation>
    </message>
</context>
<context>
    <name>LogTableView</name>
    <message>
        <source>来源</source>
        <translation>Library</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>复制行</source>
        <translation>Copy rows</translation>
    </message>
    <message>
        <source>有 %1 条新记录，回到底部</source>
        <translation>%1 new records, back to the bottom</translation>
    </message>
    <message>
        <source>设为时间基准</source>
        <translation>Set as time base</translation>
    </message>
    <message>
        <source>清除时间基准</source>
        <translation>Clear time base</translation>
    </message>
    <message>
        <source>已取消复制</source>
        <translation>Copy cancelled</translation>
    </message>
    <message>
        <source>已复制 %1 行</source>
        <translation>Copied %1 rows</translation>
    </message>
    <message>
        <source>正在复制 %1 行，按 Esc 取消</source>
        <translation>Copying %1 rows; Esc cancels</translation>
    </message>
    <message>
        <source>高亮所选文字</source>
        <translation>Highlight selected text</translation>
    </message>
    <message>
        <source>清除快速高亮</source>
        <translation>Clear quick highlights</translation>
    </message>
    <message>
        <source>编辑备注…</source>
        <translation>Edit Note…</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>打开日志文件</source>
        <translation>Open a log file</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>保存筛选结果</source>
        <translation>Save filter result</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>日志连接</source>
        <translation>Log connections</translation>
    </message>
    <message>
        <source>窗口置顶</source>
        <translation>Stay on top</translation>
    </message>
    <message>
        <source>自动滚动到底部</source>
        <translation>Scroll to bottom automatically</translation>
    </message>
    <message>
        <source>日志刷新时，表格是否滚动到底部</source>
        <translation>Whether the table scrolls to the bottom as records arrive</translation>
    </message>
    <message>
        <source>合并显示</source>
        <translation>Combined display</translation>
    </message>
    <message>
        <source>将ZelkC和ZelkBoard的日志合并显示</source>
        <translation>Show the logs of ZelkC and ZelkBoard in one table</translation>
    </message>
    <message>
        <source>上一处标记</source>
        <translation>Previous mark</translation>
    </message>
    <message>
        <source>跳转到上一处标记的行</source>
        <translation>Jump to the previous marked row</translation>
    </message>
    <message>
        <source>下一处标记</source>
        <translation>Next mark</translation>
    </message>
    <message>
        <source>跳转到下一处标记的行</source>
        <translation>Jump to the next marked row</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>在日志中搜索内容</source>
        <translation>Search the log</translation>
    </message>
    <message>
        <source>筛选</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>筛选日志内容</source>
        <translation>Filter the log</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>清空日志</source>
        <translation>Clear the log</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>日志类型</source>
        <translation>Log types</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>连接会清空当前的 %1 条日志，是否先保存？</source>
        <translation>Connecting clears the %1 records shown. Save them first?</translation>
    </message>
</context>
<context>
    <name>MarkControl</name>
    <message>
        <source>列出所有标记及其备注</source>
        <translation>List every mark with its note</translation>
    </message>
    <message>
        <source>导出标记…</source>
        <translation>Export Marks…</translation>
    </message>
    <message>
        <source>把标记及其前后的记录写成 Markdown 文件</source>
        <translation>Write the marks and the records around them to a Markdown file</translation>
    </message>
    <message>
        <source>导出标记</source>
        <translation>Export Marks</translation>
    </message>
    <message>
        <source>每处标记前后的记录数：</source>
        <translation>Records before and after each mark:</translation>
    </message>
    <message>
        <source>无法保存标记：%1</source>
        <translation>Cannot keep the marks: %1</translation>
    </message>
    <message>
        <source>文件在保存标记后已改变，保存的 %1 处标记未恢复</source>
        <translation>The file changed since its marks were kept; the %1 kept marks were not restored</translation>
    </message>
    <message>
        <source>无法读取文件，保存的 %1 处标记未恢复</source>
        <translation>The file cannot be read; the %1 kept marks were not restored</translation>
    </message>
    <message>
        <source>已恢复 %1 处标记，%2 处标记的记录已不在</source>
        <translation>Restored %1 marks; the records of %2 marks are gone</translation>
    </message>
    <message>
        <source>已恢复 %1 处标记</source>
        <translation>Restored %1 marks</translation>
    </message>
    <message>
        <source>实时记录</source>
        <translation>Live records</translation>
    </message>
    <message>
        <source>无法写入文件：%1
%2</source>
        <translation>Cannot write the file: %1
%2</translation>
    </message>
    <message>
        <source>没有可导出的标记</source>
        <translation>There are no marks to export</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>已导出 %1 处标记到 %2</source>
        <translation>Exported %1 marks to %2</translation>
    </message>
    <message>
        <source>正在导出 %1 处标记…</source>
        <translation>Exporting %1 marks…</translation>
    </message>
</context>
<context>
    <name>MarkExport</name>
    <message>
        <source>标记</source>
        <translation>Marks</translation>
    </message>
    <message>
        <source>来源：%1</source>
        <translation>Source: %1</translation>
    </message>
    <message>
        <source>共 %1 处标记，每处前后各 %2 条记录。</source>
        <translation>%1 marks, each with %2 records before and after it.</translation>
    </message>
    <message>
        <source>备注：%1</source>
        <translation>Note: %1</translation>
    </message>
</context>
<context>
    <name>MarkListModel</name>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>库</source>
        <translation>Library</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>消息</source>
        <translation>Message</translation>
    </message>
</context>
<context>
    <name>MarkableHeader</name>
    <message>
        <source>编辑备注</source>
        <translation>Edit Note</translation>
    </message>
    <message>
        <source>备注：</source>
        <translation>Note:</translation>
    </message>
</context>
<context>
    <name>MarksDock</name>
    <message>
        <source>标记</source>
        <translation>Marks</translation>
    </message>
</context>
<context>
    <name>PatternCheck</name>
    <message>
        <source>关键词不是有效的正则表达式：%1
出错位置：第%2个字符
%3</source>
        <translation>The keyword is not a valid regular expression: %1
Error at character %2
%3</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>排除关键字不是有效的正则表达式：%1
出错位置：第%2个字符
%3</source>
        <translation>The exclude keyword is not a valid regular expression: %1
Error at character %2
%3</translation>
    </message>
</context>
<context>
    <name>QCheckComboBox</name>
    <message>
        <source>未勾选</source>
        <translation>None ticked</translation>
    </message>
</context>
<context>
    <name>RecordDetails</name>
    <message>
        <source>类型：%1</source>
        <translation>Type: %1</translation>
    </message>
    <message>
        <source>线程号：%1</source>
        <translation>Thread: %1</translation>
    </message>
    <message>
        <source>时间：%1</source>
        <translation>Time: %1</translation>
    </message>
    <message>
        <source>来源：%1</source>
        <translation>Library: %1</translation>
    </message>
    <message>
        <source>源文件：%1:%2</source>
        <translation>Source file: %1:%2</translation>
    </message>
    <message>
        <source>源文件：无</source>
        <translation>Source file: none</translation>
    </message>
    <message>
        <source>消息：</source>
        <translation>Message:</translation>
    </message>
    <message>
        <source>高亮所选文字</source>
        <translation>Highlight selected text</translation>
    </message>
    <message>
        <source>清除快速高亮</source>
        <translation>Clear quick highlights</translation>
    </message>
    <message>
        <source>备注：%1</source>
        <translation>Note: %1</translation>
    </message>
</context>
<context>
    <name>SaveControl</name>
    <message>
        <source>保存日志</source>
        <translation>Save log</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>没有需要保存的日志！</source>
        <translation>There is no log to save!</translation>
    </message>
    <message>
        <source>没有需要保存的筛选结果！</source>
        <translation>There is no filter result to save!</translation>
    </message>
    <message>
        <source>保存筛选结果</source>
        <translation>Save filter result</translation>
    </message>
    <message>
        <source>保存失败</source>
        <translation>Saving failed</translation>
    </message>
    <message>
        <source>正在保存日志，请在保存完成后再试</source>
        <translation>The log is being saved, please try again when it has finished</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>当前的实时日志尚未保存，也未存档。是否先保存？</source>
        <translation>The live records have been neither saved nor archived. Save them first?</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>不保存</source>
        <translation>Don&apos;t save</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>已保存到文件：%1</source>
        <translation>Saved to %1</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>SaveLogThread</name>
    <message>
        <source>操作相机日志失败</source>
        <translation>Writing the camera log failed</translation>
    </message>
    <message>
        <source>操作采集卡日志失败</source>
        <translation>Writing the frame-grabber log failed</translation>
    </message>
    <message>
        <source>写入文件失败</source>
        <translation>Writing the file failed</translation>
    </message>
</context>
<context>
    <name>SearchDialog</name>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>关键词：</source>
        <translation>Keyword:</translation>
    </message>
    <message>
        <source>区分大小写</source>
        <translation>Case sensitive</translation>
    </message>
    <message>
        <source>全词匹配</source>
        <translation>Whole word</translation>
    </message>
    <message>
        <source>使用正则表达式</source>
        <translation>Regular expression</translation>
    </message>
    <message>
        <source>上一个</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>下一个</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>关键词不能为空！</source>
        <translation>The keyword must not be empty!</translation>
    </message>
    <message>
        <source>未搜索到结果！</source>
        <translation>No results found!</translation>
    </message>
    <message>
        <source>搜索到%1条结果</source>
        <translation>%1 results found</translation>
    </message>
</context>
<context>
    <name>StatusFields</name>
    <message>
        <source>显示 %1 / 共 %2 条</source>
        <translation>Showing %1 of %2 records</translation>
    </message>
    <message>
        <source>%1 未连接</source>
        <translation>%1 not connected</translation>
    </message>
    <message>
        <source>编码：%1</source>
        <translation>Encoding: %1</translation>
    </message>
    <message>
        <source>%1 已连接</source>
        <translation>%1 connected</translation>
    </message>
</context>
<context>
    <name>TableNavigator</name>
    <message>
        <source>跳转到时间</source>
        <translation>Go to Time</translation>
    </message>
    <message>
        <source>选中某一时间或之后的第一条记录</source>
        <translation>Select the first record at or after a time</translation>
    </message>
    <message>
        <source>下一个错误</source>
        <translation>Next Error</translation>
    </message>
    <message>
        <source>上一个错误</source>
        <translation>Previous Error</translation>
    </message>
    <message>
        <source>下一个警告</source>
        <translation>Next Warning</translation>
    </message>
    <message>
        <source>上一个警告</source>
        <translation>Previous Warning</translation>
    </message>
    <message>
        <source>未找到可跳转的表格</source>
        <translation>No table to jump in</translation>
    </message>
    <message>
        <source>当前表格无可跳转的标记</source>
        <translation>The current table has no marks to jump to</translation>
    </message>
    <message>
        <source>当前表格中没有记录</source>
        <translation>The current table has no records</translation>
    </message>
    <message>
        <source>当前表格中没有 %1 或之后的记录</source>
        <translation>The current table has no record at or after %1</translation>
    </message>
    <message>
        <source>当前表格中没有错误</source>
        <translation>The current table has no errors</translation>
    </message>
    <message>
        <source>当前表格中没有警告</source>
        <translation>The current table has no warnings</translation>
    </message>
    <message>
        <source>已到表格末尾，从开头继续</source>
        <translation>Reached the end of the table, continued from the start</translation>
    </message>
    <message>
        <source>已到表格开头，从末尾继续</source>
        <translation>Reached the start of the table, continued from the end</translation>
    </message>
</context>
<context>
    <name>TimeOverviewWidget</name>
    <message>
        <source>%1天</source>
        <translation>%1 d</translation>
    </message>
    <message>
        <source>%1小时</source>
        <translation>%1 h</translation>
    </message>
    <message>
        <source>%1分钟</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1毫秒</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>暂无日志</source>
        <translation>No records yet</translation>
    </message>
    <message>
        <source>%1 至 %2，每柱 %3</source>
        <translation>%1 to %2, %3 per bar</translation>
    </message>
    <message>
        <source>（%1 条时间无效，未计入）</source>
        <translation> (%1 impossible times left out)</translation>
    </message>
</context>
<context>
    <name>WindowTitle</name>
    <message>
        <source>%1 实时日志</source>
        <translation>%1 live log</translation>
    </message>
    <message>
        <source>%1 — %2</source>
        <translation>%1 — %2</translation>
    </message>
</context>
</TS>
