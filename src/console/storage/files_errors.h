// Which error number each refusal of the file system (an errno value) gives: the one table of
// them, so that every row can be checked against the meaning of the error numbers.
#pragma once

#include <cerrno>
#include <array>

#include "console/error_numbers.h"

namespace mirto {

struct SystemErrorRow {
  int systemError;
  ErrorNumber number;
};

inline constexpr std::array<SystemErrorRow, 24> FILE_SYSTEM_ERRORS{{
    {ENOENT, ErrorNumber::PathNotFound},      {ENOTDIR, ErrorNumber::PathNotFound},
    {ELOOP, ErrorNumber::PathNotFound},       {EACCES, ErrorNumber::AccessDenied},
    {EPERM, ErrorNumber::AccessDenied},       {EISDIR, ErrorNumber::AccessDenied},
    {ETXTBSY, ErrorNumber::AccessDenied},     {EEXIST, ErrorNumber::AccessDenied},
    {EROFS, ErrorNumber::DiskWriteProtected}, {ENOSPC, ErrorNumber::DiskFull},
    {EFBIG, ErrorNumber::DiskFull},           {EDQUOT, ErrorNumber::DiskFull},
    {EMFILE, ErrorNumber::TooManyFiles},      {ENFILE, ErrorNumber::TooManyFiles},
    {ENXIO, ErrorNumber::DiskNotReady},       {ENODEV, ErrorNumber::DiskNotReady},
    {EBUSY, ErrorNumber::DiskNotReady},       {EAGAIN, ErrorNumber::DiskNotReady},
    {ENAMETOOLONG, ErrorNumber::BadFileName}, {EINVAL, ErrorNumber::BadFileName},
    {EILSEQ, ErrorNumber::BadFileName},       {EIO, ErrorNumber::DiskMediaError},
    {ENOMEM, ErrorNumber::DiskMediaError},    {EOVERFLOW, ErrorNumber::DiskMediaError},
}};

// Whatever the table does not list.
inline constexpr ErrorNumber UNLISTED_SYSTEM_ERROR = ErrorNumber::DiskMediaError;

}  // namespace mirto
