#pragma once
// Building backend paths and cache file names from outside text.
//
// Ids and names from the backend or from records go into request paths only through
// EncodePathSegment, so each reaches the backend as exactly one path segment. Request paths
// become files below the cache folder only through CachedFilePath, which keeps ordinary
// paths as they are ("/product/17/picture" -> <data dir>/Cached/product/17/picture.Velto)
// and turns every segment that could leave the folder or that a file system refuses into an
// escaped one, so no path reads or writes outside <data dir>/Cached.
#include <string>
#include <string_view>

namespace Velto::Net {

// Percent-encodes everything but the unreserved characters (A-Z a-z 0-9 - . _ ~); a segment
// of only dots is encoded whole, so "." and ".." are never read as dot segments.
std::string EncodePathSegment(std::string_view text);

// The relative file name below the cache folder for a request path, with ".Velto".
// Segments are split at "/" (a leading "/" starts the path). A segment is kept as it stands
// unless it is empty, "." or "..", begins with an escape mark ("%!" or "%#"), is longer than
// 120 bytes, or holds a control character, a backslash or one of : * ? " < > |; such a segment
// becomes "%!" followed by the hexadecimal bytes of the segment, or, when it is longer than 99
// bytes, "%#" followed by its SHA-256 in hexadecimal, so no file name exceeds what file
// systems allow. The mapping is one-to-one (up to SHA-256 collisions for long segments).
std::string CacheRelativePath(std::string_view command);

// <data dir>/Cached/ + CacheRelativePath(command).
std::string CachedFilePath(std::string_view command);
// <data dir>/Cached
std::string CacheFolder();

}  // namespace Velto::Net
