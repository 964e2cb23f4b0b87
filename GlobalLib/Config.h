// Configuration lookup: config.ini, CgiUpload.ini, cookies and the
// registry stand-in (a read-only text file of HKEY_LOCAL_MACHINE keys).
#pragma once
#include <string>
#include <string_view>

// Reads name into value from the chosen source; value is unchanged when absent.
void getConfigValue(std::string_view name, std::string& value, std::string_view productKey);
// getConfigValue with the product key "KX".
void getProductConfig(std::string_view name, std::string& value);

// 0 found and not empty, 3 found but empty (or without '='), 4 not in the cookie header.
int getCookieValue(std::string_view name, std::string& value, int size);

// Key-value files: 1 when the file was opened (value set when the key was found), else 0.
int readIniValue(const char* file, std::string_view key, std::string& value);
int getIniValue(const char* file, std::string_view key, std::string& value);
void readIniEntry(const char* file, std::string_view key, std::string& value);

// Registry stand-in.
void readRegistryValue(std::string_view name, std::string& value);
int queryRegistryValue(std::string_view keyPath, std::string_view name, std::string& value);
// The file behind the registry stand-in: $KX_REGISTRY_FILE, else /etc/kx/registry.ini.
std::string registryFilePath();

// Forgets the chosen source: each request chooses anew (its own KeyNameID
// cookie), also when one process serves many requests.
void resetConfigChoice();
// Test support: the same.
void configResetForTest();
