// KX_Set_Suppliers: the supplier register with its contact persons. Only
// suppliers with DelivID above 0 are listed, searched, exported, changed or
// deleted. The request's state lives in one SuppliersRequest per request.
#pragma once
#include <string>

#include "ContactRegister.h"
#include "KX_Global.h"

// Word numbers of the program.
inline constexpr unsigned kWordSupplier = 4, kWordAddContact = 14, kWordNew = 15, kWordInUse = 22,
                          kWordHasContacts = 48, kWordDeleteContact = 65, kWordDuplicate = 66,
                          kWordDuplicateContact = 67;

extern const ContactRegister kSuppliersRegister;
// The card's texts; the name is the form field Company.
extern const std::vector<RegisterText> kDelivererTexts;

class SuppliersRequest : public RegisterRequest {
public:
    SuppliersRequest() : RegisterRequest(kSuppliersRegister) {}

    RegisterTexts deliverer;  // the card's texts by form field
    RegisterTexts sent;       // what readOwner read

    DbResult loadOwnerCard() override;
    void loadContactOwner() override;
    void readOwner(FormCheck& check) override;
    const FieldLabels& ownerLabels() const override;
    void keepTypedOwner() override;
    RegisterTexts shownOwner() override { return deliverer; }
    int storeOwner() override;
    void addMarkers(MarkerTable& markers) override;
};
