#include "host/errors.h"

#include <cerrno>

#include "model/failure.h"

namespace zd::host {

int failureCodeOf(int error) {
  switch (error) {
    case ENOENT:
    case EXDEV:  // a name that leads out of its drive is as good as missing
      return code::fileNotFound;
    case ENOTDIR:
      return code::pathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return code::permissionDenied;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:  // beyond the file-size limit of the process
      return code::diskFull;
    case EMFILE:
    case ENFILE:
      return code::tooManyFiles;
    case ELOOP:
    case EISDIR:
      return code::pathAccess;
    default:
      return code::deviceIo;
  }
}

}  // namespace zd::host
