/*
 * Turns a write failure into a Chinese sentence for the user. chineseReason picks the wording by
 * the kind of problem and hands the errno numbers it carries to chineseSystemReason, which has a
 * fixed text for the common codes and a numbered fallback for the rest. A second errno, from a
 * failed restore of the old content, is added as a further clause. Neither function keeps state,
 * so the calls may come in any order.
 */
#include "ui/systemreason.h"

#include "files/systemtext.h"

#include <cerrno>

namespace vantrel {

QString chineseSystemReason(int error)
{
    switch (error) {
    case EACCES:
        return QStringLiteral("权限被拒绝");
    case EPERM:
        return QStringLiteral("不允许的操作");
    case ENOENT:
        return QStringLiteral("此文件或目录不存在");
    case ENOSPC:
        return QStringLiteral("设备中已没有剩余空间");
    case EDQUOT:
        return QStringLiteral("超出磁盘配额");
    case EROFS:
        return QStringLiteral("只读文件系统");
    case EISDIR:
        return QStringLiteral("这是一个文件夹");
    case ENOTDIR:
        return QStringLiteral("路径中有一项不是文件夹");
    case EFBIG:
        return QStringLiteral("文件过大");
    case EIO:
        return QStringLiteral("输入/输出错误");
    case ELOOP:
        return QStringLiteral("符号链接的层数过多");
    case ENAMETOOLONG:
        return QStringLiteral("文件名过长");
    case EMFILE:
        return QStringLiteral("打开的文件过多");
    case ENFILE:
        return QStringLiteral("系统中打开的文件过多");
    case EBADF:
        return QStringLiteral("错误的文件描述符");
    case ETXTBSY:
        return QStringLiteral("文本文件忙");
    case EBUSY:
        return QStringLiteral("设备或资源忙");
    case EINVAL:
        return QStringLiteral("无效的参数");
    case ENXIO:
        return QStringLiteral("没有那个设备或地址");
    case ENODEV:
        return QStringLiteral("没有那个设备");
    case ENOMEM:
        return QStringLiteral("内存不足");
    case EPIPE:
        return QStringLiteral("读取的进程已关闭管道");
    // On Linux EWOULDBLOCK has the same number, so a case of its own would be a duplicate label
    // and not compile.
    case EAGAIN:
        return QStringLiteral("资源暂时不可用");
    case EEXIST:
        return QStringLiteral("文件已存在");
    case EXDEV:
        return QStringLiteral("不能跨文件系统链接");
    case ESTALE:
        return QStringLiteral("过期的网络文件句柄");
    case EOPNOTSUPP:
        return QStringLiteral("不支持的操作");
    case ETIMEDOUT:
        return QStringLiteral("连接超时");
    case ENOLCK:
        return QStringLiteral("没有可用的锁");
    default:
        // The number fills %1 and the library's text %2, so an unlisted code such as 71 starts
        // with "系统错误 71". Keeping the number lets a reader look the code up.
        return QStringLiteral("系统错误 %1(%2)").arg(error).arg(errorText(error));
    }
}

// Cases without an errno are complete sentences; those with one end in a colon and the system's
// text.
QString chineseReason(const Failure &failure)
{
    QString reason;
    switch (failure.problem) {
    case WriteProblem::None:
    case WriteProblem::System:
        // Zero is no error code and would come out as "系统错误 0", so a failure that carries none is
        // reported as an input/output error.
        reason = chineseSystemReason(failure.error ? failure.error : EIO);
        break;
    case WriteProblem::NoReader:
        reason = QStringLiteral("没有进程在读取此管道");
        break;
    case WriteProblem::ReaderStalled:
        reason = QStringLiteral("读取此管道的进程长时间没有取走数据");
        break;
    case WriteProblem::Socket:
        reason = QStringLiteral("这是一个套接字,不能作为文件打开");
        break;
    case WriteProblem::BlockDevice:
        reason = QStringLiteral("这是一个块设备(磁盘),不能写入文本");
        break;
    case WriteProblem::KernelFile:
        reason = QStringLiteral("这是内核自身文件系统(/proc、/sys 等)中的文件,它保存的是设置,不能写入文本");
        break;
    case WriteProblem::FolderNotSynced:
        reason = QStringLiteral("文件已写入,但其所在文件夹无法同步:") + chineseSystemReason(failure.error);
        break;
    case WriteProblem::EarlierUnreadable:
        // Here a zero error has a meaning of its own: no call failed, but the file changed while
        // it was being opened.
        reason = QStringLiteral("无法读取文件原有的内容,改写失败时将无法恢复:")
            + (failure.error ? chineseSystemReason(failure.error) : QStringLiteral("文件在打开时被改变"));
        break;
    case WriteProblem::FileChanged:
        reason = QStringLiteral("文件在打开时不断被改变");
        break;
    case WriteProblem::NameNotKept:
        reason = QStringLiteral("系统的文件名编码无法逐字节保留此文件名");
        break;
    case WriteProblem::NoGbk:
        reason = QStringLiteral("没有可用的 GBK 编码");
        break;
    case WriteProblem::Unencodable:
        reason = QStringLiteral("文本中有无法用 GBK 编码保存的字符");
        break;
    case WriteProblem::OutOfMemory:
        reason = QStringLiteral("内存不足");
        break;
    case WriteProblem::Cancelled:
        // Returning at once also skips the restore clause below, so a cancelled write gives an
        // empty text whatever restoreError holds.
        return {};
    }
    // With ENOSPC as the error and EIO as restoreError the result is
    // "设备中已没有剩余空间;文件原有的内容也无法恢复:输入/输出错误".
    if (failure.restoreError)
        reason += QStringLiteral(";文件原有的内容也无法恢复:") + chineseSystemReason(failure.restoreError);
    return reason;
}

} // namespace vantrel
