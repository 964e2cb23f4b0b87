// KX_Set_Suppliers: the supplier register with its contact persons. Only
// suppliers with DelivID above 0 are listed, searched, exported, changed or
// deleted. The request's state lives in one SuppliersRequest per request.
#pragma once
#include <string>

#include "KX_Global.h"

struct Deliverer {
    std::string DelivName, Address, VisitAddress, City, Zipcode, Country, Phonenumber, Fax, Cellphonenumber,
        WWWAddress, OrganisationNumber, Email, Short_DelivName, Description;
};

struct DelivererContact {
    std::string FName, LName, Title, Address, Zipcode, City, Country, Phonenumber, Fax, Cellphonenumber, Email;
};

struct SuppliersRequest {
    std::string action, searchVar;
    int delivId = 0, contactId = 0;
    bool posted = false;
    Deliverer deliverer;
    DelivererContact contact;
    std::string message;  // ErrorMsg, printed quoted
};

// Word numbers of the program.
inline constexpr unsigned kWordAddContact = 14, kWordNew = 15, kWordInUse = 22, kWordHasContacts = 48,
                          kWordDeleteContact = 65;

// 0 saved; 1 the key read failed; 2 the insert failed; 3 the update failed.
int storeDeliverer(SuppliersRequest& req);
int storeDelivererContact(SuppliersRequest& req);
// 0 deleted; 1 refused or failed (the message says which).
int removeDeliverer(SuppliersRequest& req);
int removeDelivererContact(SuppliersRequest& req);

void loadDeliverer(SuppliersRequest& req);
void loadDelivererContact(SuppliersRequest& req);
bool exportDeliverers(SuppliersRequest& req);
void printDelivererPage(SuppliersRequest& req, const std::string& fileName);
