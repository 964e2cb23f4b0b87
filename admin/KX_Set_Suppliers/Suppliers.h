// KX_Set_Suppliers: the supplier register with its contact persons. Only
// suppliers with DelivID above 0 are listed, searched, exported, changed or
// deleted. The request's state lives in one SuppliersRequest per request.
#pragma once
#include <string>

#include "ContactRegister.h"
#include "KX_Global.h"

struct Deliverer {
    std::string DelivName, Address, VisitAddress, City, Zipcode, Country, Phonenumber, Fax, Cellphonenumber,
        WWWAddress, OrganisationNumber, Email, Short_DelivName, Description;
};

// Word numbers of the program.
inline constexpr unsigned kWordAddContact = 14, kWordNew = 15, kWordInUse = 22, kWordHasContacts = 48,
                          kWordDeleteContact = 65;

extern const ContactRegister kSuppliersRegister;

class SuppliersRequest : public RegisterRequest {
public:
    SuppliersRequest() : RegisterRequest(kSuppliersRegister) {}

    Deliverer deliverer;

    void loadOwner() override;
    void loadContactOwner() override;
    int storeOwner() override;
    void addMarkers(MarkerTable& markers) override;
};
