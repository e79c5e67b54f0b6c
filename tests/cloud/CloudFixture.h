#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <optional>

#include "FakeCloudHost.h"
#include "LogCapture.h"
#include "QtPrinting.h"
#include "ScriptedResponder.h"
#include "StandinProcess.h"
#include "cloud/Quorvane_API.h"
#include "kits/JsonObject.h"

namespace cloud_test {

class EnvironmentOverrides;

// Runs each test against a fresh stand-in over TLS: the QUORVANE_* settings
// point at it, boxes go to a scripted responder, log lines are captured.
class CloudFixture : public ::testing::Test {
protected:
    CloudFixture();
    ~CloudFixture() override;

    void SetUp() override;

    // Gives a client of the service the pauses the sanitizer stand-in may
    // make on a busy machine.
    static void giveTheStandinTime(cloud::Quorvane_API& client);

    // Signs up a guest account for host (default: the fixture's own).
    void signUpGuest(FakeCloudHost& account);
    void signUpGuest() { signUpGuest(host); }
    // A password account with the given user name in its member record;
    // false when the stand-in refused it, and the caller then returns. The
    // client under test gets an idle limit long enough for the stand-in's
    // password checks on a loaded machine.
    static constexpr int kPasswordCheckLimitMs = 30000;
    [[nodiscard]] bool signUpMember(FakeCloudHost& account, const QString& email, const QString& password,
                                    const QString& userName);

    // Books a slot through the client under test, then forgets its log and boxes.
    void book(const QString& date, const QString& time, const QString& task);
    // Lines logged that start with prefix.
    int linesStartingWith(const QString& prefix) const;

    // Reads the database as the fixture's account (or another).
    QString dbGet(const QString& path) const { return dbGet(path, host.idToken); }
    QString dbGet(const QString& path, const QString& idToken) const;
    std::optional<kits::JsonObject> dbObject(const QString& path) const;
    // Writes JSON text at path as the given account; returns the status.
    int dbPut(const QString& path, const QString& json, const FakeCloudHost& account) const;
    // Member names of an object in the database, in order.
    QStringList memberNames(const QString& path) const;

    // Test controls of the stand-in.
    void expireTokens();
    // Fails the next count requests (the kit's connection probe included)
    // with status and body; clearFailures() drops what is left over.
    void failNext(int count, int status, const QString& body);
    void clearFailures() { failNext(0, 500, QString()); }
    void stallNext(int count, int ms);

    // Points a service at a loopback port where nothing listens.
    void breakDatabase();
    void breakIdentity();

    FakeCloudHost host;
    LogCapture log;
    testing_support::ScopedScriptedResponder boxes;
    std::unique_ptr<cloud::Quorvane_API> api;

private:
    std::unique_ptr<testing_support::StandinProcess> standin_;
    std::unique_ptr<testing_support::ScopedStandinEnvironment> environment_;
    std::unique_ptr<EnvironmentOverrides> overrides_;
};

}  // namespace cloud_test
