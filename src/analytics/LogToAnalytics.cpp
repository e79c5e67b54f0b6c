#include "analytics/LogToAnalytics.h"

#include "analytics/AnalyticsHost.h"

class LogToAnalytics::Worker {};

LogToAnalytics::LogToAnalytics(AnalyticsHost& host, QObject* parent)
    : LogToAnalytics(host, AnalyticsSettings::fromEnvironment(), SystemIdentity::current(), parent) {}

LogToAnalytics::LogToAnalytics(AnalyticsHost& host, AnalyticsSettings settings, SystemIdentity identity,
                               QObject* parent)
    : QObject(parent), host_(host), settings_(std::move(settings)), identity_(std::move(identity)) {}

LogToAnalytics::~LogToAnalytics() = default;

void LogToAnalytics::Run() {}
void LogToAnalytics::Quit() {}
void LogToAnalytics::AddEvent(const QString&, const QString&, const QString&, const QString&) {}
void LogToAnalytics::AddPageView(const QString&) {}
void LogToAnalytics::AddTiming(const QString&, const QString&, qint64, const QString&) {}
QString LogToAnalytics::kErrorSend() { return {}; }
QString LogToAnalytics::UserID() { return {}; }
bool LogToAnalytics::IsFinished() const { return false; }
void LogToAnalytics::deliverLogLines() {}
void LogToAnalytics::setUserID() {}
AnalyticsHit LogToAnalytics::CreateRequestDict() const { return {}; }
void LogToAnalytics::AddToQueue(AnalyticsHit) {}
