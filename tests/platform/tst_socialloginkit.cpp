/*
 * Checks the social login kit's authorisation through queued answers: each row enqueues one
 * answer, authorize reports that answer's state to its callback, and only a Success answer with a
 * non-empty uid leaves the platform authorised. getUserInfo then reports Success with the stored
 * user when the platform is authorised and Fail otherwise, and cancelAuthorize clears the
 * authorisation. The second test empties the queue first, so authorize with no answer reports
 * Cancel, and a platform value the kit does not know reports Fail.
 */
#include "SocialLoginKit.h"
#include "TestSupport.h"

#include <QTest>

class TestSocialLoginKit : public QObject
{
    Q_OBJECT
private slots:
    void answersDecideTheAuthorisation_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<bool>("authorised");
        QTest::newRow("success") << int(SocialLoginKit::Success) << "openid-1" << true;
        // An empty uid keeps a Success answer from authorising, so the state reported is Success
        // but hasAuthorized stays false.
        QTest::newRow("success without uid") << int(SocialLoginKit::Success) << "" << false;
        QTest::newRow("failure") << int(SocialLoginKit::Fail) << "openid-1" << false;
        QTest::newRow("cancel") << int(SocialLoginKit::Cancel) << "openid-1" << false;
    }
    void answersDecideTheAuthorisation()
    {
        QFETCH(int, state);
        QFETCH(QString, uid);
        QFETCH(bool, authorised);
        TestHome home;
        // The kit is one shared instance across rows; the success row ends by cancelling its
        // authorisation, so later rows start unauthorised.
        auto &kit = SocialLoginKit::shared();
        SocialUser user;
        user.uid = uid;
        user.nickname = "nick";
        user.gender = 1;
        user.rawData = {{"figureurl_qq_2", "http://q/2.png"}};
        // The answer is the state, the user and an empty message; the next authorize answers with
        // it.
        kit.enqueueAnswer({SocialLoginKit::State(state), user, {}});
        int reported = 0;
        kit.authorize(SocialLoginKit::QQ, [&](SocialLoginKit::State s, const SocialUser &, const QString &) {
            reported = s;
        });
        QCOMPARE(reported, state);
        QCOMPARE(kit.hasAuthorized(SocialLoginKit::QQ), authorised);
        // Authorising QQ must not mark any other platform as authorised.
        QVERIFY(!kit.hasAuthorized(SocialLoginKit::WeChat));

        SocialUser got;
        int infoState = 0;
        kit.getUserInfo(SocialLoginKit::QQ, [&](SocialLoginKit::State s, const SocialUser &u, const QString &) {
            infoState = s;
            got = u;
        });
        QCOMPARE(infoState, int(authorised ? SocialLoginKit::Success : SocialLoginKit::Fail));
        if (authorised) {
            QCOMPARE(got.uid, uid);
            QCOMPARE(got.gender, 1);
            QCOMPARE(got.rawData.value("figureurl_qq_2").toString(), QString("http://q/2.png"));
            kit.cancelAuthorize(SocialLoginKit::QQ);
            QVERIFY(!kit.hasAuthorized(SocialLoginKit::QQ));
        }
    }

    void withoutAnswerOrProviderItIsCancelled()
    {
        TestHome home;
        auto &kit = SocialLoginKit::shared();
        // With the queue emptied, the authorize below has no answer to take and reports Cancel.
        kit.clearAnswers();
        int reported = 0;
        kit.authorize(SocialLoginKit::SinaWeibo, [&](SocialLoginKit::State s, const SocialUser &, const QString &) {
            reported = s;
        });
        QCOMPARE(reported, int(SocialLoginKit::Cancel));
        // 42 is a platform value the kit has no provider for, so this call reports Fail and
        // overwrites the Cancel from before.
        kit.authorize(42, [&](SocialLoginKit::State s, const SocialUser &, const QString &) { reported = s; });
        QCOMPARE(reported, int(SocialLoginKit::Fail));
    }
};

QTEST_GUILESS_MAIN(TestSocialLoginKit)
#include "tst_socialloginkit.moc"
