#pragma once
// The app's files: the private data directory (preferences, cache) and the
// packaged resources under assets/. Paths are set once at start-up.
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

namespace Storage {
// The data directory: --data-dir, else TRALVO_DATA_DIR, else $XDG_DATA_HOME/tralvo,
// else ~/.local/share/tralvo. Created on first use.
void SetDataDirectory(const std::string& path);
std::string DataDirectory();
// Packaged resources (assets/): --assets, else TRALVO_ASSETS_DIR, else the build-time default.
void SetAssetsDirectory(const std::string& path);
std::string AssetsDirectory();

// Reads a whole file; nullopt when it does not exist or cannot be read.
std::optional<std::string> ReadFile(const std::string& path);
// A packaged resource by its path relative to assets/.
std::optional<std::string> ReadAsset(std::string_view relativePath);

// Writes the file so that a reader sees the old or the new content whole, even
// if the process dies during the write: temporary file, fsync, rename, fsync of
// the folder. Creates missing parent folders. False (and a log line) on failure.
bool WriteFileAtomically(const std::string& path, std::string_view content);
}  // namespace Storage

}  // namespace Platform
