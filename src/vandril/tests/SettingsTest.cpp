/*
 * Tests Settings, a JSON document of section objects holding keys, kept in one config file. Each
 * test gets a fresh folder under the temp directory, named by the process id, and the file lies
 * two folders deep inside it, so construction must create those folders. Setters change the
 * in-memory document and mark it dirty from the time of the first change; save writes the file and
 * clears the flag, and load replaces the document from disk. Getters fall back to a default when a
 * key is absent or its stored type or range does not fit. A failed load keeps the previous
 * document.
 */
#include "vandril/core/Settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Gives each test an empty folder_ and a file_ path below two folders that do not exist yet.
class SettingsTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel test processes from sharing a folder, and remove_all
        // clears anything left over from an earlier run with the same id.
        folder_ = fs::temp_directory_path() / ("settings-test-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        file_ = folder_ / "Oskeld" / "app" / "app.config";
    }
    void TearDown() override {
        std::error_code error;
        // Some tests take write permission away, so it is given back before remove_all deletes the
        // folder's contents; the error_code form keeps TearDown from throwing when the folder was
        // never created.
        fs::permissions(folder_ / "Oskeld" / "app", fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(folder_);
    }

    static std::string readFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void writeFile(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // Copies the document while holding the store's own mutex, the same lock a test takes when it
    // writes the root directly.
    json rootOf(Settings& settings) {
        std::lock_guard lock(settings.mutex());
        return settings.root();
    }

    fs::path folder_;
    fs::path file_;
};

TEST_F(SettingsTest, CreatesParentFolders) {
    Settings settings(file_);
    EXPECT_TRUE(fs::is_directory(file_.parent_path()));
}

// A plain file named Oskeld sits where the first folder must go, so folder creation fails; the
// error must arrive as a filesystem_error naming create_directories, and FAIL catches a
// constructor that returns normally.
TEST_F(SettingsTest, ReportsFolderCreationFailureAsCreateDirectories) {
    fs::create_directories(folder_);
    writeFile(folder_ / "Oskeld", "a file where a folder should be");
    try {
        Settings settings(file_);
        FAIL();
    } catch (const fs::filesystem_error& e) {
        EXPECT_NE(std::string(e.what()).find("create_directories"), std::string::npos) << e.what();
    }
}

// With no file on disk every getter returns false. Each writes its default into the output, except
// getInt64, which takes no default and writes 0, and getPathList, which leaves the vector
// untouched.
TEST_F(SettingsTest, NewStoreReturnsDefaultsAndStaysClean) {
    Settings settings(file_);
    int i = 1;
    unsigned u = 1;
    int64_t i64 = 1;
    bool b = false;
    std::string s;
    fs::path p;
    std::vector<fs::path> list{"kept"};
    EXPECT_FALSE(settings.getInt("general", "x", i, 7));
    EXPECT_FALSE(settings.getUnsigned("general", "x", u, 8));
    EXPECT_FALSE(settings.getInt64("general", "x", i64));
    EXPECT_FALSE(settings.getBool("general", "x", b, true));
    EXPECT_FALSE(settings.getString("general", "x", s, "d"));
    EXPECT_FALSE(settings.getPath("general", "x", p, "dflt/p"));
    EXPECT_FALSE(settings.getPathList("general", "x", list));
    EXPECT_EQ(i, 7);
    EXPECT_EQ(u, 8u);
    EXPECT_EQ(i64, 0);
    EXPECT_TRUE(b);
    EXPECT_EQ(s, "d");
    EXPECT_EQ(p, "dflt/p");
    EXPECT_EQ(list, std::vector<fs::path>{"kept"});
    // Reads create no section: the root stays JSON null rather than an empty object, the store
    // stays clean and loading a missing file returns false.
    EXPECT_TRUE(rootOf(settings).is_null());
    EXPECT_FALSE(settings.isDirty());
    EXPECT_FALSE(settings.load());
}

// The first setter turns the null root into an object holding the section, and later setters, even
// in another section, leave firstDirtyTime at that first change.
TEST_F(SettingsTest, FirstSetterBuildsSectionAndKeepsFirstDirtyTime) {
    Settings settings(file_);
    settings.setInt("general", "x", 5);
    EXPECT_EQ(rootOf(settings), json::parse(R"({"general":{"x":5}})"));
    ASSERT_TRUE(settings.isDirty());
    const int64_t first = settings.firstDirtyTime();
    settings.setBool("general", "y", true);
    settings.setString("other", "z", "text");
    EXPECT_EQ(settings.firstDirtyTime(), first);
}

// One row reads one stored value through one getter.
struct SettingReadCase {
    // Serves as the test name through the instantiation's name generator and through PrintTo.
    const char* name;
    const char* document; // the value stored at "s" "k"
    std::function<bool(Settings&, std::string&)> read; // prints what the getter gave
    // ok is the getter's expected return; value is the text the reader must print, which is the
    // default or the untouched output when ok is false.
    bool ok;
    const char* value;
};

// Prints only the name, so failure messages never try to print the std::function member.
void PrintTo(const SettingReadCase& c, std::ostream* os) {
    *os << c.name;
}

// Each reader calls one getter on section "s", key "k", with its own default so a row can tell a
// stored value from a fallback: -9 for int, 9 for unsigned, true for bool and "default" for
// string.
auto readInt = [](Settings& s, std::string& out) {
    int v = 0;
    bool ok = s.getInt("s", "k", v, -9);
    out = std::to_string(v);
    return ok;
};
auto readUnsigned = [](Settings& s, std::string& out) {
    unsigned v = 0;
    bool ok = s.getUnsigned("s", "k", v, 9);
    out = std::to_string(v);
    return ok;
};
// getInt64 takes no default, and v starts at 1, so a rejected value printed as 0 shows that the
// getter overwrites the output even when it fails.
auto readInt64 = [](Settings& s, std::string& out) {
    int64_t v = 1;
    bool ok = s.getInt64("s", "k", v);
    out = std::to_string(v);
    return ok;
};
auto readBool = [](Settings& s, std::string& out) {
    bool v = false;
    bool ok = s.getBool("s", "k", v, true);
    out = v ? "true" : "false";
    return ok;
};
auto readString = [](Settings& s, std::string& out) { return s.getString("s", "k", out, "default"); };
// Prints each path followed by ';'; a surviving "unchanged;" shows that the getter did not touch
// the output.
auto readPathList = [](Settings& s, std::string& out) {
    std::vector<fs::path> v{"unchanged"};
    bool ok = s.getPathList("s", "k", v);
    for (const fs::path& p : v) {
        out += p.string() + ";";
    }
    return ok;
};

class SettingsReadTest : public SettingsTest, public testing::WithParamInterface<SettingReadCase> {};

TEST_P(SettingsReadTest, ReadsAcceptedTypesInRangeElseDefault) {
    const SettingReadCase& c = GetParam();
    fs::create_directories(file_.parent_path());
    writeFile(file_, std::string(R"({"s":{"k":)") + c.document + "}}");
    Settings settings(file_);
    ASSERT_TRUE(settings.load());
    std::string value;
    EXPECT_EQ(c.read(settings, value), c.ok);
    EXPECT_EQ(value, c.value);
    EXPECT_FALSE(settings.isDirty());
}

INSTANTIATE_TEST_SUITE_P(
    , SettingsReadTest,
    testing::Values(
        SettingReadCase{"IntFromUnsigned", "5", readInt, true, "5"},
        SettingReadCase{"IntFromNegative", "-5", readInt, true, "-5"},
        SettingReadCase{"IntRejectsFloat", "2.5", readInt, false, "-9"},
        SettingReadCase{"IntRejectsAboveRange", "2147483648", readInt, false, "-9"},
        SettingReadCase{"IntRejectsBelowRange", "-2147483649", readInt, false, "-9"},
        SettingReadCase{"IntRejectsString", "\"5\"", readInt, false, "-9"},
        SettingReadCase{"UnsignedFromUnsigned", "4294967295", readUnsigned, true, "4294967295"},
        SettingReadCase{"UnsignedRejectsNegative", "-1", readUnsigned, false, "9"},
        SettingReadCase{"UnsignedRejectsAboveRange", "4294967296", readUnsigned, false, "9"},
        SettingReadCase{"Int64FromNegative", "-9223372036854775808", readInt64, true, "-9223372036854775808"},
        SettingReadCase{"Int64RejectsAboveRange", "9223372036854775808", readInt64, false, "0"},
        SettingReadCase{"Int64RejectsBool", "true", readInt64, false, "0"},
        SettingReadCase{"BoolFromBool", "false", readBool, true, "false"},
        SettingReadCase{"BoolRejectsNumber", "0", readBool, false, "true"},
        SettingReadCase{"StringFromString", "\"h\\u00e9\"", readString, true, "h\xC3\xA9"},
        SettingReadCase{"StringRejectsNull", "null", readString, false, "default"},
        SettingReadCase{"PathListFromStrings", "[\"a/b\",\"c\"]", readPathList, true, "a/b;c;"},
        SettingReadCase{"PathListFromEmptyArray", "[]", readPathList, true, ""},
        SettingReadCase{"PathListKeepsOutputOnNumber", "[\"a\",1]", readPathList, false, "unchanged;"},
        SettingReadCase{"PathListRejectsString", "\"a\"", readPathList, false, "unchanged;"}),
    [](const auto& info) { return std::string(info.param.name); });

// setInt stores a signed JSON integer, which getUnsigned refuses even for 5. After a save and a
// load, the JSON parser holds the non-negative 5 as unsigned, which both getUnsigned and getInt
// accept.
TEST_F(SettingsTest, SignedValueReadsAsUnsignedOnlyAfterReload) {
    Settings settings(file_);
    settings.setInt("general", "x", 5);
    unsigned u = 0;
    int i = 0;
    EXPECT_FALSE(settings.getUnsigned("general", "x", u, 1));
    ASSERT_TRUE(settings.save());
    EXPECT_FALSE(settings.isDirty());
    ASSERT_TRUE(settings.load());
    EXPECT_TRUE(settings.getUnsigned("general", "x", u, 1));
    EXPECT_TRUE(settings.getInt("general", "x", i, 1));
    EXPECT_EQ(u, 5u);
    EXPECT_EQ(i, 5);
}

// Keys are sorted by byte value, so uppercase comes first: "B" before "a" before "b", and "Z"
// before "z". Each level is indented four spaces, and the text ends at the closing brace.
TEST_F(SettingsTest, WritesFourSpaceIndentInByteOrderWithoutFinalNewline) {
    Settings settings(file_);
    settings.setInt("b", "z", 1);
    settings.setBool("b", "Z", true);
    settings.setString("a", "k", "v");
    const std::vector<fs::path> paths{"x/y"};
    settings.setPathList("B", "list", paths);
    ASSERT_TRUE(settings.save());
    EXPECT_EQ(readFile(file_), "{\n"
                               "    \"B\": {\n"
                               "        \"list\": [\n"
                               "            \"x/y\"\n"
                               "        ]\n"
                               "    },\n"
                               "    \"a\": {\n"
                               "        \"k\": \"v\"\n"
                               "    },\n"
                               "    \"b\": {\n"
                               "        \"Z\": true,\n"
                               "        \"z\": 1\n"
                               "    }\n"
                               "}");
    // Nothing but the file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(file_.parent_path()), fs::directory_iterator()), 1);
}

// The JSON parser treats carriage returns as whitespace, so the CRLF file loads equal to its LF
// form.
TEST_F(SettingsTest, LoadsCrLfFilesIntoAnEqualDocument) {
    fs::create_directories(file_.parent_path());
    writeFile(file_, "{\r\n    \"a\": {\r\n        \"k\": 3\r\n    }\r\n}");
    Settings settings(file_);
    ASSERT_TRUE(settings.load());
    EXPECT_EQ(rootOf(settings), json::parse(R"({"a":{"k":3}})"));
}

// Non-ASCII paths built from u8 literals must come back unchanged through both setPathList and a
// string read back with getPath.
TEST_F(SettingsTest, PathsOutsideAsciiRoundTrip) {
    const std::vector<fs::path> paths{fs::path(u8"C:/Users/J\u00f6rg/\u6587\u66f8/shader.hlsl"),
                                      fs::path(u8"/home/\u00e9/a b/c.dds")};
    {
        // This inner store is destroyed before the second one loads, so the values read below can
        // only have come from the file.
        Settings settings(file_);
        settings.setPathList("recent", "files", paths);
        settings.setString("recent", "last", paths[1].string());
        ASSERT_TRUE(settings.save());
    }
    Settings settings(file_);
    ASSERT_TRUE(settings.load());
    std::vector<fs::path> list;
    fs::path last;
    EXPECT_TRUE(settings.getPathList("recent", "files", list));
    EXPECT_TRUE(settings.getPath("recent", "last", last, {}));
    EXPECT_EQ(list, paths);
    EXPECT_EQ(last, paths[1]);
}

// remove returns false and leaves the store clean when either the section or the key is missing;
// removing a section's last key drops the whole section.
TEST_F(SettingsTest, RemovingLastKeyDropsSectionAndMarksDirty) {
    Settings settings(file_);
    settings.setInt("only", "x", 1);
    settings.setInt("other", "y", 2);
    ASSERT_TRUE(settings.save());
    EXPECT_FALSE(settings.remove("missing", "x"));
    EXPECT_FALSE(settings.remove("only", "missing"));
    EXPECT_FALSE(settings.isDirty());
    EXPECT_TRUE(settings.remove("only", "x"));
    EXPECT_EQ(rootOf(settings), json::parse(R"({"other":{"y":2}})"));
    EXPECT_TRUE(settings.isDirty());
}

// A section that is not an object makes getInt fall back quietly, while setInt and remove let the
// JSON type_error through, naming emplace and erase; neither call marks the store dirty.
TEST_F(SettingsTest, RaisesTypeErrorsForSectionsThatAreNotObjects) {
    Settings settings(file_);
    {
        // A load refuses such a document; only a direct write to the root makes one.
        std::lock_guard lock(settings.mutex());
        settings.root() = json::parse(R"({"s":3})");
    }
    int value = 0;
    EXPECT_FALSE(settings.getInt("s", "k", value, 4));
    try {
        settings.setInt("s", "k", 1);
        FAIL();
    } catch (const json::type_error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot use emplace() with "), std::string::npos);
    }
    try {
        settings.remove("s", "k");
        FAIL();
    } catch (const json::type_error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot use erase() with "), std::string::npos);
    }
    EXPECT_FALSE(settings.isDirty());
}

// Text cut off mid-object makes load throw parse_error and keep the in-memory document, while an
// empty file makes load return false instead.
TEST_F(SettingsTest, DamagedFileRaisesParseErrorAndKeepsDocument) {
    Settings settings(file_);
    settings.setInt("a", "b", 1);
    writeFile(file_, "{\"a\": {\"b\": 2");
    EXPECT_THROW(settings.load(), json::parse_error);
    EXPECT_EQ(rootOf(settings), json::parse(R"({"a":{"b":1}})"));
    writeFile(file_, "");
    EXPECT_FALSE(settings.load());
}

// A named pipe or a folder at the path is refused without being opened: an
// open of a pipe would wait for a writer that never comes.
TEST_F(SettingsTest, LoadRefusesANamedPipeOrFolderWithoutOpeningItAndKeepsDocument) {
    Settings settings(file_);
    settings.setInt("a", "b", 1);
    // The pipe is created at the config path itself, with read and write for the owner only.
    ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
    EXPECT_THROW(settings.load(), Settings::NotRegularFile);
    fs::remove(file_);
    // The same path then becomes a folder, which must be refused the same way.
    fs::create_directory(file_);
    EXPECT_THROW(settings.load(), Settings::NotRegularFile);
    EXPECT_EQ(rootOf(settings), json::parse(R"({"a":{"b":1}})"));
}

struct ShapeCase {
    const char* name;
    const char* document;
};

class SettingsShapeTest : public SettingsTest, public testing::WithParamInterface<ShapeCase> {};

// Every user of the store relies on a document of section objects: a setter
// cannot add a key to a number. A file of another shape is refused like text
// that is not JSON, and the store keeps working on what it held.
TEST_P(SettingsShapeTest, LoadRefusesADocumentThatIsNotAnObjectOfSectionsAndKeepsWorking) {
    // The store holds data before the bad load, so the test can check that the data survives and
    // that setters, remove and save still work afterwards.
    Settings settings(file_);
    settings.setInt("mainWindow", "width", 800);
    writeFile(file_, GetParam().document);

    // Whether the root or a single section has the wrong shape, load throws type_error.
    EXPECT_THROW(settings.load(), json::type_error);

    EXPECT_EQ(rootOf(settings), json::parse(R"({"mainWindow":{"width":800}})"));
    settings.setInt("mainWindow", "width", 1500);
    settings.setPathList("directx11", "recentWorkspaces", std::vector<fs::path>{"a.json"});
    EXPECT_TRUE(settings.remove("directx11", "recentWorkspaces"));
    EXPECT_TRUE(settings.save());
    int width = 0;
    EXPECT_TRUE(settings.getInt("mainWindow", "width", width, 0));
    EXPECT_EQ(width, 1500);
}

// SectionString puts a valid empty section first, so a single bad section anywhere makes the whole
// file refused.
INSTANTIATE_TEST_SUITE_P(, SettingsShapeTest,
                         testing::Values(ShapeCase{"RootNumber", "5"}, ShapeCase{"RootArray", R"([{"a":1}])"},
                                         ShapeCase{"RootString", R"("mainWindow")"},
                                         ShapeCase{"RootBoolean", "true"},
                                         ShapeCase{"SectionNumber", R"({"mainWindow": 0})"},
                                         ShapeCase{"SectionArray", R"({"mainWindow": [1024, 768]})"},
                                         ShapeCase{"SectionString", R"({"ui": {}, "mainWindow": "big"})"},
                                         ShapeCase{"SectionBoolean", R"({"mainWindow": false})"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A null root or a null section loads as if absent: the next setter builds the object and the
// section in its place.
TEST_F(SettingsTest, LoadTakesNullAsAnEmptyDocumentOrSection) {
    Settings settings(file_);
    // The second pass overwrites the file the first pass saved, so each document is loaded on its
    // own.
    for (const char* document : {"null", R"({"mainWindow": null})"}) {
        writeFile(file_, document);
        ASSERT_TRUE(settings.load()) << document;
        settings.setInt("mainWindow", "width", 1500);
        EXPECT_EQ(rootOf(settings), json::parse(R"({"mainWindow":{"width":1500}})")) << document;
        ASSERT_TRUE(settings.save());
    }
}

// A failed save returns false, keeps the dirty flag and leaves the file's earlier bytes; once
// writing is allowed again, the same unsaved change saves.
TEST_F(SettingsTest, FailedSaveKeepsOldFileAndDirtyFlag) {
    Settings settings(file_);
    settings.setInt("a", "b", 1);
    ASSERT_TRUE(settings.save());
    const std::string before = readFile(file_);
    settings.setInt("a", "b", 2);
    // A file marked read-only is refused, by the superuser's saves too.
    fs::permissions(file_, fs::perms::owner_read);
    EXPECT_FALSE(settings.save());
    EXPECT_TRUE(settings.isDirty());
    EXPECT_EQ(readFile(file_), before);
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(settings.save());
    EXPECT_FALSE(settings.isDirty());
}

// The file itself stays writable and only its folder loses write permission; the save must still
// fail, keep the old bytes and stay dirty, and TearDown gives the permission back.
TEST_F(SettingsTest, SaveIntoReadOnlyFolderKeepsOldFileAndDirtyFlag) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser";
    }
    Settings settings(file_);
    settings.setInt("a", "b", 1);
    ASSERT_TRUE(settings.save());
    const std::string before = readFile(file_);
    settings.setInt("a", "b", 2);
    fs::permissions(file_.parent_path(), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_FALSE(settings.save());
    EXPECT_TRUE(settings.isDirty());
    EXPECT_EQ(readFile(file_), before);
}

} // namespace

namespace {

// The file path must be <XDG_CONFIG_HOME>/<organisation>/<application>/<application>.config. The
// variable is set for this test only and then restored, or unset if it was absent, so later tests
// see the original environment.
TEST(SettingsPathTest, PlacesFileUnderOrganisationAndApplicationFolders) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // The value is copied before setenv runs, because setenv may invalidate the pointer that
    // getenv returned.
    const std::string saved = old != nullptr ? old : "";
    setenv("XDG_CONFIG_HOME", "/tmp/xdg-config", 1);
    EXPECT_EQ(settingsFilePath("Oskeld", "trelvin"), fs::path("/tmp/xdg-config/Oskeld/trelvin/trelvin.config"));
    if (old != nullptr) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

} // namespace
