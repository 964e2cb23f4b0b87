// Saving a customer: its own columns and, with automatic titles, its Name
// and folder Path. Contacts and deletes are the shared register's.
#include <climits>

#include "Clients.h"
#include "CustomerFolders.h"
#include "Upload.h"

namespace {

// Customers other than id whose column holds value; -1 when the count failed.
int othersWith(const char* column, const std::string& value, int id) {
    int n = 0;
    if (!dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Customers WHERE ? = ? AND CustomerID <> ?", sqlIdent(column), value,
                        id),
                   n).done())
        return -1;
    return n;
}

}  // namespace

void ClientsRequest::readOwner(FormCheck& check) {
    readRegisterTexts(check, kCustomerTexts, sent);
    if (std::optional<long long> group = check.keyNumber("CountryGroup", sqlIdent("KX_CountryGroup"),
                                                         sqlIdent("CountryGroup"), Need::Optional))
        countryGroup = static_cast<int>(*group);
    if (!autoTitle) return;
    // The Name is not sent once a stored one has four characters (the card
    // disables it); a new customer always sends it.
    if (ownerId == 0 || isFormFieldSent("Name")) readRegisterTexts(check, {kCustomerTitleTexts[0]}, sent);
    readRegisterTexts(check, {kCustomerTitleTexts[1]}, sent);
    // A folder name is one plain name, refused (never rewritten) otherwise.
    auto path = sent.find("Path");
    if (path != sent.end() && !isPlainFileName(path->second)) check.fault("Path", FieldState::Malformed);
}

const FieldLabels& ClientsRequest::ownerLabels() const {
    static const FieldLabels labels = [] {
        FieldLabels l = registerTextLabels(kCustomerTexts);
        l.merge(registerTextLabels(kCustomerTitleTexts));
        l.emplace("CountryGroup", kWordCountryGroup);
        return l;
    }();
    return labels;
}

void ClientsRequest::keepTypedOwner() {
    keepTypedTexts(kCustomerTexts, customer.text);
    if (autoTitle) keepTypedTexts(kCustomerTitleTexts, customer.text);
    if (countryGroup) customer.CountryGroup = *countryGroup;
}

RegisterTexts ClientsRequest::shownOwner() {
    RegisterTexts shown = customer.text;
    shown["CountryGroup"] = std::to_string(customer.CountryGroup);
    // Name and Path are on the card with automatic titles only; a stored
    // Name of four characters is shown disabled (not sent).
    if (!autoTitle || customer.storedName.size() >= 4) shown.erase("Name");
    if (!autoTitle) shown.erase("Path");
    return shown;
}

int ClientsRequest::storeOwner() {
    const bool creating = ownerId == 0;
    CustomerFolder folder;
    // With automatic titles, inside the save: a Path that is new for this
    // customer gets its folder (or nothing is saved); one that another
    // customer has is left out; a Name that another customer has is cut to
    // three characters.
    auto titles = [&](Sql& set) {
        auto path = sent.find("Path");
        if (path != sent.end()) {
            std::string stored;
            if (!dbQuery(sqlf("SELECT Path FROM KX_Customers WHERE CustomerID = ?", ownerId),
                        [&](const DbRow& row) { stored = row.text(1, 254); }).done()) {
                message = failureText(kRefusalWord);
                return false;
            }
            if (path->second != stored) {
                int taken = othersWith("Path", path->second, ownerId);
                if (taken < 0) {
                    message = failureText(kRefusalWord);
                    return false;
                }
                if (taken > 0) {
                    // Another customer's folder: the Path stays as stored,
                    // the rest of the card is saved.
                    message = path->second + " " + getWord(kWordPathTaken);
                } else {
                    if (!folder.make(path->second, message)) return false;
                    set.append(", Path = ?", path->second);
                }
            }
        }
        auto name = sent.find("Name");
        if (name != sent.end()) {
            int taken = othersWith("Name", name->second, ownerId);
            if (taken < 0) {
                message = failureText(kRefusalWord);
                return false;
            }
            if (taken > 0) {
                message = getWord(kWordNameTaken);
                if (name->second.size() > 3) name->second.resize(3);
            }
            set.append(", Name = ?", name->second);
        }
        return true;
    };
    return storeRegisterOwner(
        *this, sent["Company"],
        [&]() -> std::optional<Sql> {
            Sql set = registerTextsSet(kCustomerTexts, sent, creating);
            if (countryGroup || creating) set.append(", CountryGroup = ?", countryGroup.value_or(0));
            if (autoTitle && !titles(set)) return std::nullopt;
            return sqlf("UPDATE KX_Customers SET ? WHERE CustomerID = ?", set, ownerId);
        },
        [&] { folder.removeMade(); });
}
