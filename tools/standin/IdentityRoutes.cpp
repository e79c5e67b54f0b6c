/*
 * Answers four POST paths by choosing an operation from the path, checking the API key in the
 * query, reading the body into a JSON object and handing its members to Accounts. Operations
 * return the reply's JSON or throw IdentityError, which handleIdentity turns into an error reply,
 * so they never touch the response themselves.
 */
#include "IdentityRoutes.h"

#include <httplib.h>

#include "Accounts.h"
#include "Crypto.h"
#include "FormCodec.h"
#include "JsonTree.h"
#include "Replies.h"

namespace standin {

namespace {

// A request member: absent gives nullopt, a non-text value is refused.
std::optional<std::string> textMember(const Json& body, const char* name) {
    auto it = body.find(name);
    // A JSON null counts as absent, but an empty string is returned as a value; callers that treat
    // both alike add value_or("").
    if (it == body.end() || it->is_null()) return std::nullopt;
    if (!it->is_string())
        throw IdentityError(400, std::string("INVALID_ARGUMENT : '") + name + "' must be a string");
    return it->get<std::string>();
}

bool looksLikeJson(const std::string& body) {
    // Looks only at the first character that is not blank. An empty body is not JSON, so on the
    // token path it becomes an empty form and ends in MISSING_GRANT_TYPE.
    auto first = body.find_first_not_of(" \t\r\n");
    return first != std::string::npos && (body[first] == '{' || body[first] == '[');
}

// Bodies are JSON whatever content type the client names (a client that
// sets no header gets the form type from its HTTP library). The token
// exchange also takes the form encoding.
Json readBody(const httplib::Request& req) {
    if (req.path == "/v1/token" && !looksLikeJson(req.body)) {
        auto fields = parseForm(req.body);
        if (!fields) throw IdentityError(400, "Invalid form payload received.");
        Json body = Json::object();
        for (const auto& [name, value] : *fields) {
            // The first value of a repeated name wins, as in fieldValue().
            if (!body.contains(name)) body[name] = value;
        }
        return body;
    }
    // Checked on the raw text, before the parser builds anything from it.
    if (!withinParseLimits(req.body)) throw IdentityError(400, "Invalid JSON payload received.");
    // With exceptions off, malformed text gives a discarded value instead of a parse exception,
    // which handleIdentity would not catch.
    Json body = Json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) throw IdentityError(400, "Invalid JSON payload received.");
    return body;
}

Json accountReply(const char* kind, const IssuedTokens& tokens, bool withProfile) {
    Json reply = Json::object();
    reply["kind"] = kind;
    reply["localId"] = tokens.localId;
    if (!tokens.email.empty()) reply["email"] = tokens.email;
    if (withProfile) reply["displayName"] = tokens.displayName;
    reply["idToken"] = tokens.idToken;
    reply["refreshToken"] = tokens.refreshToken;
    // Sent as a string of digits, not as a JSON number.
    reply["expiresIn"] = std::to_string(tokens.expiresIn);
    return reply;
}

Json signUp(const Json& body, Accounts& accounts) {
    auto email = textMember(body, "email").value_or("");
    auto password = textMember(body, "password").value_or("");
    // Only when both are missing or empty is the account anonymous; a password alone gives
    // MISSING_EMAIL, an email alone MISSING_PASSWORD.
    if (email.empty() && password.empty()) {
        return accountReply("identitytoolkit#SignupNewUserResponse", accounts.signUpAnonymous(), false);
    }
    if (email.empty()) throw IdentityError(400, "MISSING_EMAIL");
    if (password.empty()) throw IdentityError(400, "MISSING_PASSWORD");
    return accountReply("identitytoolkit#SignupNewUserResponse", accounts.signUpWithPassword(email, password),
                        false);
}

Json signIn(const Json& body, Accounts& accounts) {
    // Missing credentials go on as empty strings, leaving Accounts to judge them.
    auto tokens =
        accounts.signIn(textMember(body, "email").value_or(""), textMember(body, "password").value_or(""));
    Json reply = accountReply("identitytoolkit#VerifyPasswordResponse", tokens, true);
    reply["registered"] = true;
    return reply;
}

Json update(const Json& body, Accounts& accounts) {
    auto idToken = textMember(body, "idToken").value_or("");
    if (idToken.empty()) throw IdentityError(400, "INVALID_ID_TOKEN");
    AccountChanges changes;
    // Passed on as optionals, so Accounts can tell a member that was left out (nullopt) from one
    // sent as an empty string.
    changes.email = textMember(body, "email");
    changes.password = textMember(body, "password");
    // The program names the user "userName"; the service's own name is
    // "displayName". Either is taken.
    changes.displayName = textMember(body, "displayName");
    // Read only when displayName is absent or null; an empty displayName still wins.
    if (!changes.displayName) changes.displayName = textMember(body, "userName");
    return accountReply("identitytoolkit#SetAccountInfoResponse", accounts.update(idToken, changes), true);
}

Json exchangeRefreshToken(const Json& body, Accounts& accounts) {
    auto grantType = textMember(body, "grant_type").value_or("");
    if (grantType.empty()) throw IdentityError(400, "MISSING_GRANT_TYPE");
    if (grantType != "refresh_token") throw IdentityError(400, "INVALID_GRANT_TYPE");
    auto tokens = accounts.refresh(textMember(body, "refresh_token").value_or(""));
    Json reply = Json::object();
    // The same token goes out as both access_token and id_token. Unlike accountReply(), this reply
    // names its members with underscores.
    reply["access_token"] = tokens.idToken;
    reply["expires_in"] = std::to_string(tokens.expiresIn);
    reply["token_type"] = "Bearer";
    reply["refresh_token"] = tokens.refreshToken;
    reply["id_token"] = tokens.idToken;
    reply["user_id"] = tokens.localId;
    reply["project_id"] = "quorvane-standin";
    return reply;
}

bool checkApiKey(const httplib::Request& req, httplib::Response& res, const std::string& apiKey) {
    // Taken from the raw target and decoded here. A malformed escape anywhere in the query leaves
    // no key at all, so it gets the 403 of a missing key, while a wrong key gets 400.
    auto query = parseForm(queryOf(req.target));
    auto key = query ? fieldValue(*query, "key") : std::nullopt;
    if (!key || key->empty()) {
        replyIdentityError(res, 403, "The request is missing a valid API key.", "forbidden");
        return false;
    }
    if (!constantTimeEquals(*key, apiKey)) {
        replyIdentityError(res, 400, "API key not valid. Please pass a valid API key.", "badRequest");
        return false;
    }
    return true;
}

}  // namespace

void handleIdentity(const httplib::Request& req, httplib::Response& res, Accounts& accounts,
                    const std::string& apiKey) {
    using Operation = Json (*)(const Json&, Accounts&);
    // Checks run from path to method to key: an unknown path is 404 whatever the method, and a GET
    // on a known path is 405 even without a key.
    Operation operation = nullptr;
    if (req.path == "/v1/accounts:signUp") {
        operation = signUp;
    } else if (req.path == "/v1/accounts:signInWithPassword") {
        operation = signIn;
    } else if (req.path == "/v1/accounts:update") {
        operation = update;
    } else if (req.path == "/v1/token") {
        operation = exchangeRefreshToken;
    }
    if (!operation) {
        replyIdentityError(res, 404, "NOT_FOUND", "notFound");
        return;
    }
    if (req.method != "POST") {
        replyIdentityError(res, 405, "METHOD_NOT_ALLOWED", "methodNotAllowed");
        return;
    }
    // The reply is already filled in when this fails. The body is parsed only after the key has
    // matched.
    if (!checkApiKey(req, res, apiKey)) return;
    try {
        // Reading the body and running the operation both finish before replyJson is called, so an
        // IdentityError from either reaches the handler with no success reply begun. Other
        // exceptions pass on to the caller.
        replyJson(res, 200, operation(readBody(req), accounts));
    } catch (const IdentityError& error) {
        replyIdentityError(res, error.status, error.what());
    }
}

}  // namespace standin
