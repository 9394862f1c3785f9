/*
 * Checks the built plug-in bundle on disk: its folder layout, icon and Info.plist entries, and the
 * symbols, libraries and instructions of its binary. The binary tests share one path: run()
 * captures the text printed by nm, readelf or objdump, the test splits it into lines and fields,
 * and what it finds is compared with a fixed set of names or prefixes. The bundle and the three
 * tools must therefore exist before these tests start.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tests/ofx/test_host.h"

namespace torvane::test {
namespace {

// Returns what the command wrote to standard output. A pipe that cannot be opened gives an empty
// string and the exit status is dropped, so a caller has to tell "the tool did not run" from
// "nothing found" by looking at the text.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// The sanitizer runtimes are extra libraries of that build only.
bool sanitized() {
#ifdef TORVANE_SANITIZE
    return true;
#else
    return false;
#endif
}

TEST(Bundle, LayoutAndIcon) {
    const std::filesystem::path bundle = TORVANE_BUNDLE_DIR;
    EXPECT_EQ(bundle.filename(), "Torvane.ofx.bundle");
    EXPECT_TRUE(std::filesystem::is_regular_file(bundle / "Contents/Linux-x86-64/Torvane.ofx"));
    // A host looks the icon up by the plug-in identifier, so the file name has to follow the
    // identifier exactly.
    const auto icon = bundle / "Contents/Resources" / (std::string(TORVANE_PLUGIN_IDENTIFIER) + ".png");
    ASSERT_TRUE(std::filesystem::is_regular_file(icon));
    FILE* f = fopen(icon.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Zero-filled, so a file shorter than the eight signature bytes compares unequal instead of
    // reading indeterminate memory.
    unsigned char magic[8] = {};
    EXPECT_EQ(fread(magic, 1, 8, f), 8u);
    fclose(f);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(magic), 8), "\x89PNG\r\n\x1a\n");
}

// The string entries of an Info.plist: <key>K</key> followed by <string>V</string>.
std::map<std::string, std::string> plistStrings(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    // Read without std::regex, whose g++ 12 headers trip a false
    // maybe-uninitialized warning under the sanitizers.
    const auto between = [&s](std::size_t& at, const std::string& open, const std::string& close, std::string& found) {
        // Both results are written only after the opening and closing marks are found; a failed
        // call leaves `at` and `found` as they were. For "<key>A</key>" at position 0 the text
        // starts at 5, the closing mark is at 6, and the length is 6 - 0 - 5 = 1.
        const std::size_t start = s.find(open, at);
        if (start == std::string::npos) return false;
        const std::size_t end = s.find(close, start + open.size());
        if (end == std::string::npos) return false;
        found = s.substr(start + open.size(), end - start - open.size());
        at = end + close.size();
        return true;
    };
    std::map<std::string, std::string> out;
    std::size_t at = 0;
    std::string key, value;
    while (between(at, "<key>", "</key>", key)) {
        // Scans ahead on a copy. If the key's value is not a string, for instance an array or
        // <true/>, `at` stays just behind the key and the outer loop goes on to the next key.
        // Searching for <string> from there without the check at `next` would pair this key with a
        // later key's value.
        std::size_t next = at;
        while (next < s.size() && std::isspace(static_cast<unsigned char>(s[next]))) ++next;
        if (s.compare(next, 8, "<string>") == 0 && between(next, "<string>", "</string>", value)) {
            out[key] = value;
            at = next;
        }
    }
    return out;
}

TEST(Bundle, InfoPlistNamesBinaryIdentifierAndVersion) {
    const std::filesystem::path contents = std::filesystem::path(TORVANE_BUNDLE_DIR) / "Contents";
    ASSERT_TRUE(std::filesystem::is_regular_file(contents / "Info.plist"));
    const auto plist = plistStrings(contents / "Info.plist");
    // A missing key becomes a visible "(absent)" in the failure message instead of ending the
    // test.
    const auto value = [&plist](const char* key) {
        const auto it = plist.find(key);
        return it == plist.end() ? std::string("(absent)") : it->second;
    };
    EXPECT_EQ(value("CFBundleExecutable"), "Torvane.ofx");
    // Follows the name from the plist to a real file, so the entry and the binary cannot be
    // renamed apart.
    EXPECT_TRUE(std::filesystem::is_regular_file(contents / "Linux-x86-64" / value("CFBundleExecutable")));
    EXPECT_EQ(value("CFBundleIdentifier"), "com.torvane.MuzzleFlash");  // never changes
    EXPECT_EQ(value("CFBundlePackageType"), "BNDL");
    EXPECT_EQ(value("CFBundleVersion"), TORVANE_PROJECT_VERSION);
    EXPECT_EQ(value("CFBundleShortVersionString"), TORVANE_PROJECT_VERSION);
}

TEST(Bundle, ExportsOnlyTheTwoEntryPoints) {
    const std::string symbols = run(std::string(TORVANE_NM) + " -D --defined-only " + bundleBinary());
    std::set<std::string> names;
    std::istringstream lines(symbols);
    // Lines read "<address> <type> <name>".
    for (std::string line; std::getline(lines, line);) {
        // A line such as "0000000000001234 T OfxGetPlugin" yields its third field; lines with
        // fewer than three fields are dropped.
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name) names.insert(name);
    }
    if (sanitized()) GTEST_SKIP() << "sanitizer builds export the sanitizer hooks";
    // Set equality fails on a missing entry point as well as on an extra export, and also on empty
    // tool output.
    EXPECT_EQ(names, (std::set<std::string>{"OfxGetNumberOfPlugins", "OfxGetPlugin"})) << symbols;
}

TEST(Bundle, NeedsOnlyTheCRuntime) {
    if (sanitized()) GTEST_SKIP() << "sanitizer builds link the sanitizer runtimes";
    const std::string dynamic = run(std::string(TORVANE_READELF) + " -d " + bundleBinary());
    // Entries read "... (NEEDED)   Shared library: [name]".
    std::set<std::string> needed;
    std::istringstream lines(dynamic);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("(NEEDED)") == std::string::npos) continue;
        // When '[' is absent, `open` is npos and the search for ']' from there gives npos too, so
        // the test below covers both.
        const std::size_t open = line.find('[');
        const std::size_t close = line.find(']', open);
        if (open != std::string::npos && close != std::string::npos)
            needed.insert(line.substr(open + 1, close - open - 1));
    }
    // Without this, a readelf that printed nothing would leave the loop below with nothing to
    // reject.
    ASSERT_FALSE(needed.empty()) << dynamic;
    const std::set<std::string> allowed = {"libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2"};
    for (const std::string& library : needed) EXPECT_EQ(allowed.count(library), 1u) << library;
    EXPECT_EQ(needed.count("libstdc++.so.6"), 0u);
}

// libm picks FMA variants of its transcendental functions at run time, which
// may round differently from one CPU to the next. The renderer uses its own
// deterministic versions; from libm it may import only exactly rounded ones.
TEST(Bundle, ImportsOnlyExactlyRoundedMathFromLibm) {
    const std::string symbols = run(std::string(TORVANE_NM) + " -D --undefined-only " + bundleBinary());
    // Names are matched whole, so each precision needs an entry of its own, as exp and expf have.
    const std::set<std::string> libm = {"exp",    "exp2", "expm1", "log",    "log2", "log10", "log1p", "pow",
                                        "sin",    "cos",  "tan",   "sincos", "asin", "acos",  "atan",  "atan2",
                                        "sinh",   "cosh", "tanh",  "hypot",  "cbrt", "erf",   "erfc",  "lgamma",
                                        "tgamma", "expf", "sinf",  "cosf",   "powf", "logf",  "exp2f"};
    std::istringstream lines(symbols);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string type, name;
        // Undefined symbols carry no address, so these lines have two fields where the export test
        // reads three.
        if (!(fields >> type >> name)) continue;
        // Cuts a symbol version: "expf@VERSION" becomes "expf". Without an '@', find gives npos
        // and the whole name is kept.
        const std::string bare = name.substr(0, name.find('@'));
        EXPECT_EQ(libm.count(bare), 0u) << name;
    }
}

// A fused multiply-add rounds once where the scalar code rounds twice, so
// no instruction of the bundle may fuse: not the baseline code, and not the
// lane kernels of the wider instruction sets either.
TEST(Bundle, HasNoFusedMultiplyAdd) {
    const std::string code = run(std::string(TORVANE_OBJDUMP) + " -d --no-show-raw-insn " + bundleBinary());
    // The entry point's label proves that there is a disassembly; empty output would otherwise
    // count as zero fused instructions.
    ASSERT_NE(code.find("OfxGetPlugin"), std::string::npos) << "no disassembly";
    std::istringstream lines(code);
    int fused = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, mnemonic;
        // Instruction lines start with an address ending in ':'. A function heading such as
        // "0000000000001234 <name>:" has its colon in the second field and is skipped.
        if (!(fields >> address >> mnemonic) || address.back() != ':') continue;
        if (mnemonic.rfind("vfmadd", 0) == 0 || mnemonic.rfind("vfmsub", 0) == 0 || mnemonic.rfind("vfnmadd", 0) == 0 ||
            mnemonic.rfind("vfnmsub", 0) == 0)
            if (++fused <= 5) ADD_FAILURE() << line;
    }
    EXPECT_EQ(fused, 0);
}

}  // namespace
}  // namespace torvane::test
