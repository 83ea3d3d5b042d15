// Where the record lives: STORE_URL read strictly, and never a password in it or in a message.
#include <gtest/gtest.h>

#include <string>

#include "store/store_location.h"

namespace {

// The inner braces of a case fill address by position: user, host, port, database. The TLS
// settings are left out here and have a test of their own.
struct GoodUrl {
    const char* url;
    store::ServerAddress address;
};

TEST(StoreUrl, ReadsEveryPartOfAGoodOne) {
    // A URL without a port must come back with 5432, and an IPv6 host loses its brackets, so
    // "[fe80::1]" is kept as "fe80::1". Both scheme spellings are taken. Ports 1 and 65535 are the
    // two ends of the accepted range.
    const GoodUrl cases[] = {
        {"postgresql://clerk@db.office.lan:5433/ewaybill",
         {"clerk", "db.office.lan", 5433, "ewaybill"}},
        {"postgres://clerk@10.0.0.5:5432/ewb_2025", {"clerk", "10.0.0.5", 5432, "ewb_2025"}},
        {"postgresql://clerk@db/ewaybill", {"clerk", "db", 5432, "ewaybill"}},
        {"postgresql://clerk@[::1]:6000/ewaybill", {"clerk", "::1", 6000, "ewaybill"}},
        {"postgresql://clerk@[fe80::1]/ewaybill", {"clerk", "fe80::1", 5432, "ewaybill"}},
        {"postgresql://a.b-c_d@h:1/x", {"a.b-c_d", "h", 1, "x"}},
        {"postgresql://u@h:65535/x", {"u", "h", 65535, "x"}},
    };
    // A URL that is refused by mistake throws out of the loop and ends the test, so the cases
    // after it are not tried in that run.
    for (const GoodUrl& c : cases) {
        SCOPED_TRACE(c.url);
        const store::ServerAddress address = store::parse_store_url(c.url);
        EXPECT_EQ(address.user, c.address.user);
        EXPECT_EQ(address.host, c.address.host);
        EXPECT_EQ(address.port, c.address.port);
        EXPECT_EQ(address.database, c.address.database);
    }
}

TEST(StoreUrl, ReadsTheTlsSettings) {
    struct Case {
        const char* url;
        const char* sslmode;
        const char* sslrootcert;
    };
    // The last case gives the two settings in the opposite order, so the parser may not rely on
    // which comes first.
    const Case cases[] = {
        {"postgresql://clerk@db/ewaybill?sslmode=require", "require", ""},
        {"postgresql://clerk@db/ewaybill?sslmode=verify-full&sslrootcert=/etc/office-ca.pem",
         "verify-full", "/etc/office-ca.pem"},
        {"postgresql://clerk@db/ewaybill?sslrootcert=ca.pem&sslmode=verify-ca", "verify-ca",
         "ca.pem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const store::ServerAddress address = store::parse_store_url(c.url);
        // The database name has to end at the '?', with none of the settings left on it.
        EXPECT_EQ(address.database, "ewaybill");
        EXPECT_EQ(address.sslmode, c.sslmode);
        EXPECT_EQ(address.sslrootcert, c.sslrootcert);
        // Compares against url() and not against the case's own text, because url() writes out the
        // port: ".../db/ewaybill" comes back as ".../db:5432/ewaybill". What must hold is that a
        // printed URL can be parsed again and prints the same.
        EXPECT_EQ(store::parse_store_url(address.url()).url(), address.url());
    }
}

TEST(StoreUrl, UrlForMessagesGivesThePortAndBracketsIpv6) {
    EXPECT_EQ(store::parse_store_url("postgresql://clerk@db/ewaybill").url(),
              "postgresql://clerk@db:5432/ewaybill");
    // The host is kept as "::1", without brackets, so url() has to put them back; otherwise the
    // colon before 6000 would look like part of the address.
    EXPECT_EQ(store::parse_store_url("postgresql://clerk@[::1]:6000/e").url(),
              "postgresql://clerk@[::1]:6000/e");
}

// says is a fragment that the error's message must contain, not the whole message, so the wording
// around it can change freely.
struct BadUrl {
    const char* url;
    const char* says;
};

TEST(StoreUrl, RefusesABadOneSayingWhy) {
    // The scheme is matched with its case, so "Postgresql" is refused. Ports 0 and 65536 lie one
    // step outside the range, and "54x" must not be read as 54. A second slash counts as part of
    // the database name, so "/ewaybill/more" fails on that name's characters. The ';' case checks
    // that a certificate path cannot carry a further setting behind it.
    const BadUrl cases[] = {
        {"mysql://clerk@db:3306/ewaybill", "must start with postgresql://"},
        {"postgresql:/clerk@db/ewaybill", "must start with postgresql://"},
        {"Postgresql://clerk@db/ewaybill", "must start with postgresql://"},
        {"postgresql://db:5432/ewaybill", "has no user"},
        {"postgresql://@db:5432/ewaybill", "has no user"},
        {"postgresql://clerk@:5432/ewaybill", "has no host"},
        {"postgresql://clerk@db:5432", "has no database name"},
        {"postgresql://clerk@db:5432/", "has no database name"},
        {"postgresql://clerk@db:/ewaybill", "port must be a number from 1 to 65535"},
        {"postgresql://clerk@db:0/ewaybill", "port must be a number from 1 to 65535"},
        {"postgresql://clerk@db:65536/ewaybill", "port must be a number from 1 to 65535"},
        {"postgresql://clerk@db:54x/ewaybill", "port must be a number from 1 to 65535"},
        {"postgresql://clerk@db:-1/ewaybill", "port must be a number from 1 to 65535"},
        {"postgresql://clerk@db:5432/ewaybill#x", "nothing but its settings may follow"},
        {"postgresql://clerk@db:5432/ewaybill?sslmode=prefer", "sslmode must be require"},
        {"postgresql://clerk@db:5432/ewaybill?sslmode=disable", "sslmode must be require"},
        {"postgresql://clerk@db:5432/ewaybill?sslmode=", "sslmode must be require"},
        {"postgresql://clerk@db/e?sslmode=require&sslmode=verify-full", "once each"},
        {"postgresql://clerk@db/e?password=x", "only sslmode and sslrootcert"},
        {"postgresql://clerk@db/e?sslrootcert=/a b.pem", "without blanks, quotes or ';'"},
        {"postgresql://clerk@db/e?sslrootcert=/a.pem;sslmode=disable", "without blanks"},
        {"postgresql://clerk@db/e?sslrootcert=", "without blanks"},
        {"postgresql://clerk@db:5432/ewaybill/more", "database name may hold only"},
        {"postgresql://cl erk@db:5432/ewaybill", "user may hold only"},
        {"postgresql://clerk@d'b:5432/ewaybill", "host may hold only"},
        {"postgresql://clerk@[zz]:5432/ewaybill", "no IPv6 address"},
    };
    for (const BadUrl& c : cases) {
        SCOPED_TRACE(c.url);
        try {
            // The result is dropped on purpose: the call has to throw, and reaching the next line
            // is the failure. ADD_FAILURE does not leave the test, so the remaining URLs are still
            // tried.
            store::parse_store_url(c.url);
            ADD_FAILURE() << "accepted";
        } catch (const store::StoreUrlError& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
    }
}

TEST(StoreUrl, RefusesAPasswordWithoutShowingIt) {
    // The last URL is wrong in three ways: it holds a password, its port is out of range and it
    // names no database. Expecting the password message for it fixes the order of the checks: the
    // password is refused before the other parts are complained about. The doubled '@' checks that
    // an odd separator does not hide the password or let part of it through.
    for (const char* url :
         {"postgresql://clerk:s3cr3t@db:5432/ewaybill",
          "postgresql://clerk:s3cr3t@db/ewaybill?sslmode=require",
          "postgresql://clerk:s3cr3t@@db:5432/ewaybill", "postgresql://clerk:s3cr3t@db:99999"}) {
        SCOPED_TRACE(url);
        try {
            store::parse_store_url(url);
            ADD_FAILURE() << "accepted";
        } catch (const store::StoreUrlError& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find("must not hold a password"), std::string::npos) << text;
            // Looks through the whole message, so an error that quoted the URL it was given would
            // fail here.
            EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
        }
    }
}

TEST(StoreLocation, IsTheFileUnlessStoreUrlIsSet) {
    // Handed to the calls below as the local choice. It is the answer while the setting is absent
    // or blank, and plays no part once a server URL is given.
    const std::filesystem::path file = "/home/clerk/Orvane/ewaybill.db";
    for (const std::optional<std::string>& unset :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("  ")}) {
        const store::StoreLocation location = store::store_location(unset, file);
        EXPECT_FALSE(location.is_server());
        EXPECT_EQ(location.file(), file);
        EXPECT_EQ(location.place(), file.string());
    }
    const store::StoreLocation server =
        store::store_location("postgresql://clerk@db:5433/ewaybill", file);
    // Stops the test if this is not a server, because the lines below ask for the server's
    // address.
    ASSERT_TRUE(server.is_server());
    EXPECT_EQ(server.server().host, "db");
    // The URL can't carry a password, so a location made from the URL alone has none.
    EXPECT_EQ(server.password(), std::nullopt);
    EXPECT_EQ(server.place(), "postgresql://clerk@db:5433/ewaybill");
    // A setting that is present but not a PostgreSQL URL is an error. Falling back to the file
    // would quietly write the record to a place the user did not ask for.
    EXPECT_THROW(store::store_location("sqlite:///x.db", file), store::StoreUrlError);
}

}  // namespace
