// KX_Set_Clients: the customer register with its contact persons. The
// request's state lives in one ClientsRequest made per request.
#pragma once
#include <string>

#include "ContactRegister.h"
#include "KX_Global.h"

// The card: its texts by form field (Name and Path among them), and its
// country group.
struct Customer {
    RegisterTexts text;
    int CountryGroup = 0;
    std::string storedName, storedPath;  // as stored, whatever the card shows
};

// Word numbers of the program.
inline constexpr unsigned kWordCompany = 4, kWordAddContact = 14, kWordNew = 15, kWordHasProjects = 22,
                          kWordCountryGroup = 26, kWordHasContacts = 47, kWordDeleteContact = 61,
                          kWordHasInvoices = 67, kWordHasBases = 68, kWordName = 69, kWordNameTaken = 70,
                          kWordPath = 71, kWordPathTaken = 74, kWordDuplicate = 75, kWordDuplicateContact = 76;

extern const ContactRegister kClientsRegister;
// The card's texts, always on the card; Name and Path, on it with automatic
// titles only.
extern const std::vector<RegisterText> kCustomerTexts, kCustomerTitleTexts;

class ClientsRequest : public RegisterRequest {
public:
    ClientsRequest() : RegisterRequest(kClientsRegister) {}

    int fromProject = 0;
    bool autoTitle = false;  // the setting AutoTitle_on is "1"
    Customer customer;

    // What readOwner read: the sent texts and country group.
    RegisterTexts sent;
    std::optional<int> countryGroup;

    void readRequest(FormCheck& check) override;
    DbResult loadOwnerCard() override;
    void loadContactOwner() override { loadOwner(); }
    void readOwner(FormCheck& check) override;
    const FieldLabels& ownerLabels() const override;
    void keepTypedOwner() override;
    RegisterTexts shownOwner() override;
    int storeOwner() override;
    void addMarkers(MarkerTable& markers) override;
};
