// The machine-wide "InstallDir" registry value (setting_location.h), as the
// back end reads it and as the binding turns it into ReelPath. Each case writes
// the test prefix's registry and puts back what was there before.
#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "Reel_Control.h"
#include "platform.h"
#include "setting_location.h"

namespace {

using namespace std::string_literals;

constexpr const char* kVendorKey = platform::setting::kRegistryVendorKey;
constexpr const char* kReelKey = platform::setting::kRegistryKey;
constexpr const char* kValueName = platform::setting::kName;

bool KeyExists(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, name, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

HKEY CreateReelKey() {
  HKEY key = nullptr;
  const LONG status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kReelKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                      nullptr);
  EXPECT_EQ(status, ERROR_SUCCESS);
  return key;
}

void SetValue(HKEY key, const char* name, DWORD type, const std::string& bytes) {
  // The system counts a text's NUL in when the caller left it out but the byte
  // after the data is one; a byte other than NUL there keeps the data as given.
  const std::string buffer = bytes + 'X';
  ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(buffer.data()),
                           static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
}

void StoreValue(DWORD type, const std::string& bytes) {
  const HKEY key = CreateReelKey();
  SetValue(key, kValueName, type, bytes);
  RegCloseKey(key);
}

// Gives the key a new access list (SDDL); its owner may always change it back.
void SetReelKeyAccess(const char* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor, nullptr));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kReelKey, 0, WRITE_DAC, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS);
  RegCloseKey(key);
  LocalFree(descriptor);
}

// What the machine held before a case, put back after it.
class SavedSetting {
 public:
  SavedSetting() : vendor_key_existed_(KeyExists(kVendorKey)) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kReelKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    reel_key_existed_ = true;
    DWORD size = 0;
    if (RegQueryValueExA(key, kValueName, nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
      std::string bytes(size, '\0');
      if (RegQueryValueExA(key, kValueName, nullptr, &type_, reinterpret_cast<BYTE*>(bytes.data()), &size) ==
          ERROR_SUCCESS)
        value_ = bytes.substr(0, size);
    }
    RegCloseKey(key);
  }

  ~SavedSetting() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kReelKey, 0, WRITE_DAC, &key) == ERROR_SUCCESS) {
      RegCloseKey(key);
      // A case may have locked the key; full access again lets it go.
      SetReelKeyAccess("D:(A;;KA;;;WD)");
      RegDeleteTreeA(HKEY_LOCAL_MACHINE, kReelKey);
    }
    if (!vendor_key_existed_) RegDeleteKeyA(HKEY_LOCAL_MACHINE, kVendorKey);
    if (reel_key_existed_) {
      RegCloseKey(CreateReelKey());
      if (value_) StoreValue(type_, *value_);
    }
  }

 private:
  bool vendor_key_existed_;
  bool reel_key_existed_ = false;
  DWORD type_ = REG_NONE;
  std::optional<std::string> value_;
};

class InstallDirSetting : public testing::Test {
 protected:
  InstallDirSetting() {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kReelKey);
    // A lookup that fails must leave what ReelPath held.
    Reel_Control::ReelPath = "unchanged\\";
  }
  ~InstallDirSetting() override { Reel_Control::ReelPath.clear(); }

  void ExpectNoSetting() {
    EXPECT_EQ(platform::ReadInstallDirSetting(), std::nullopt);
    EXPECT_FALSE(Reel_Control::ReadReelInstallDir());
    EXPECT_EQ(Reel_Control::ReelPath, "unchanged\\");
  }

 private:
  SavedSetting saved_;
};

struct StoredValue {
  const char* what;
  DWORD type;
  std::string bytes;
  std::optional<std::string> reel_path;  // nullopt: counts as no setting
};

void PrintTo(const StoredValue& value, std::ostream* out) { *out << value.what; }

const std::string kLongDirectory = "C:\\" + std::string(600, 'd');

const StoredValue kStoredValues[] = {
    {"text_with_its_nul", REG_SZ, "C:\\Reel\0"s, "C:\\Reel\\"},
    {"text_ending_in_a_backslash", REG_SZ, "C:\\Reel\\\0"s, "C:\\Reel\\\\"},
    {"text_without_a_nul", REG_SZ, "C:\\Reel"s, "C:\\Reel\\"},
    {"text_with_bytes_after_its_nul", REG_SZ, "C:\\Reel\0C:\\Old\0"s, "C:\\Reel\\"},
    {"code_page_text", REG_SZ, "C:\\Programme\\R\xE9" "el\0"s, "C:\\Programme\\R\xE9" "el\\"},
    {"long_text", REG_SZ, kLongDirectory + '\0', kLongDirectory + '\\'},
    {"unexpanded_text", REG_EXPAND_SZ, "%ProgramFiles%\\Reel\0"s, "%ProgramFiles%\\Reel\\"},
    {"binary_bytes", REG_BINARY, "D:\\Media\\Reel"s, "D:\\Media\\Reel\\"},
    {"no_bytes", REG_SZ, ""s, std::nullopt},
    {"only_a_nul", REG_SZ, "\0"s, std::nullopt},
};

class StoredInstallDir : public InstallDirSetting, public testing::WithParamInterface<StoredValue> {};

TEST_P(StoredInstallDir, BecomesReelPath) {
  const StoredValue& stored = GetParam();
  StoreValue(stored.type, stored.bytes);

  // The back end hands on the bytes as stored; the binding cuts and appends.
  EXPECT_EQ(platform::ReadInstallDirSetting(), stored.bytes);
  EXPECT_EQ(Reel_Control::ReadReelInstallDir(), stored.reel_path.has_value());
  EXPECT_EQ(Reel_Control::ReelPath, stored.reel_path.value_or("unchanged\\"));
}

INSTANTIATE_TEST_SUITE_P(Values, StoredInstallDir, testing::ValuesIn(kStoredValues),
                         [](const testing::TestParamInfo<StoredValue>& info) { return info.param.what; });

TEST_F(InstallDirSetting, IsAbsentWithoutTheKey) { ExpectNoSetting(); }

TEST_F(InstallDirSetting, IsAbsentWithoutTheValue) {
  const HKEY key = CreateReelKey();
  SetValue(key, "InstallPath", REG_SZ, "C:\\Other\0"s);
  RegCloseKey(key);
  ExpectNoSetting();
}

TEST_F(InstallDirSetting, IsReadWhereOnlyReadingIsAllowed) {
  // As HKEY_LOCAL_MACHINE is for a standard user: reading yes, writing no.
  StoreValue(REG_SZ, "C:\\Reel\0"s);
  SetReelKeyAccess("D:(A;;KR;;;WD)");
  HKEY key = nullptr;
  ASSERT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kReelKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS)
      << "this system does not enforce the key's access list";

  EXPECT_TRUE(Reel_Control::ReadReelInstallDir());
  EXPECT_EQ(Reel_Control::ReelPath, "C:\\Reel\\");
}

TEST_F(InstallDirSetting, IsAbsentWhenTheKeyCannotBeRead) {
  StoreValue(REG_SZ, "C:\\Reel\0"s);
  SetReelKeyAccess("D:");  // an empty access list: nobody may do anything
  ExpectNoSetting();
}

TEST_F(InstallDirSetting, IsOneWholeValueWhileTheValueChanges) {
  // Between the query of the size and the query of the bytes, another program
  // may rewrite the value, shorter or longer. Every answer must then be one of
  // the values as written, never a mix of the two nor trailing room.
  const std::string short_value = "C:\\R\0"s;
  const std::string long_value = "C:\\Program Files\\ReelWorks\\Reel Media Player\0"s;
  StoreValue(REG_SZ, short_value);
  std::atomic<bool> done = false;
  std::thread writer([&] {
    const HKEY key = CreateReelKey();
    for (bool take_long = true; !done; take_long = !take_long) {
      const std::string& value = take_long ? long_value : short_value;
      RegSetValueExA(key, kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.data()),
                     static_cast<DWORD>(value.size()));
    }
    RegCloseKey(key);
  });
  std::optional<std::string> mixed;
  for (int read = 0; read < 2000 && !mixed; ++read) {
    const std::optional<std::string> value = platform::ReadInstallDirSetting();
    // Growing on every retry, the value may also count as unreadable.
    if (value && *value != short_value && *value != long_value) mixed = value;
  }
  done = true;
  writer.join();
  EXPECT_EQ(mixed, std::nullopt);
}

}  // namespace
