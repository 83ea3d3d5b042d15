# Whole runs of ewaybill against the portal simulator, under Xvfb, with xdotool as the user.
if(TARGET portal-sim AND TARGET ewaybill AND TARGET e2e_window_tool)
    function(harvest_e2e name)
        add_test(NAME e2e_harvest_${name}
            COMMAND ${WITH_XVFB} ${CMAKE_CURRENT_SOURCE_DIR}/harvest/run_harvest.sh
                --ewaybill $<TARGET_FILE:ewaybill> --sim $<TARGET_FILE:portal-sim>
                --window-tool $<TARGET_FILE:e2e_window_tool> ${ARGN})
        # Each run has its own display, home, simulator port and driver port, so runs go in
        # parallel; only the tests that open 127.0.0.1:9222 run alone (startup.cmake).
        set_tests_properties(e2e_harvest_${name} PROPERTIES LABELS e2e TIMEOUT 900 PROCESSORS 1)
    endfunction()

    # A complete file also removes the partial file an earlier run left.
    harvest_e2e(one_family_three_chunks
        --module outward --from 01/04/2024 --to 12/04/2024 --families outward
        --plant-partial outward
        --expect-log "[INFO] - Clicked 'Export to Excel' button. Waiting for download..."
        --expect-log "[INFO] - Removed the partial file of an earlier run:")

    # Outward: a quiet first chunk, then rows; inward: a header-only first chunk, then rows.
    harvest_e2e(all_families_quiet_and_header_only_chunks
        --module all --from 01/04/2024 --to 10/04/2024 --families "outward inward others"
        --scenario [[{"empty_dates": [{"family": "outward", "date": "01/04/2024"}, {"family": "outward", "date": "02/04/2024"}, {"family": "outward", "date": "03/04/2024"}, {"family": "outward", "date": "04/04/2024"}, {"family": "outward", "date": "05/04/2024"}], "header_only_ranges": [{"family": "inward", "from": "01/04/2024", "to": "05/04/2024"}]}]]
        --expect-log "[INFO] - No records found for outward in chunk 01/04/2024 to 05/04/2024."
        --expect-log "[INFO] - No records found alert. Aborting extraction for this period.")

    # The portal adds a column from the second chunk on: the file has it after the column it
    # follows, empty in the first chunk's rows, and one WARNING names it.
    harvest_e2e(column_added_mid_range
        --module outward --from 01/04/2024 --to 12/04/2024 --families outward
        --scenario [[{"extra_columns": [{"family": "outward", "name": "Ship-To GSTIN", "after": "Other Party GSTIN", "from": "06/04/2024"}]}]]
        --expect-once [[[WARNING] - Report columns changed in outward from 06/04/2024 to 10/04/2024: added "Ship-To GSTIN"]]
        --expect-once "Report columns changed" --expect-header-cell "outward Ship-To GSTIN")

    # Each of the chunk's three attempts leaves a download pair of the report page, which shows
    # the login back: the saved copies must hold none of what was typed. A short download
    # limit keeps the three waits short.
    harvest_e2e(export_never_arrives
        --module outward --from 01/04/2024 --to 12/04/2024 --families outward
        --config DOWNLOAD_WAIT_SECONDS=5
        --password [[e2e&Pa'ss<7c"1d]]
        --scenario [[{"export_never": [{"family": "outward", "from": "06/04/2024", "to": "10/04/2024"}], "echo_login": true}]]
        --fail-chunk "outward 06/04/2024 10/04/2024"
        --expect-log "[ERROR] - Error extracting table details (attempt 3): Excel export download timed out!"
        --expect-log "[ERROR] - Failed date chunks (1): outward 06/04/2024 to 10/04/2024"
        --expect-saved "download report 3")

    # The Reports menu is gone: the menu failure leaves one menu pair, and the harvest stops
    # there, whichever step started it.
    harvest_e2e(menu_missing_leaves_a_menu_pair
        --module outward --from 01/04/2024 --to 05/04/2024 --families none
        --password [[e2e&Pa'ss<7c"1d]]
        --scenario [[{"no_reports_menu": true, "echo_login": true}]]
        --stops-at "[ERROR] - The harvest stopped: None of the elements matching XPaths were found."
        --expect-saved "menu mainmenu 1")

    harvest_e2e(menu_missing_saves_nothing_when_turned_off
        --module outward --from 01/04/2024 --to 05/04/2024 --families none
        --scenario [[{"no_reports_menu": true}]] --config SAVE_DIAGNOSTICS=false
        --stops-at "[ERROR] - The harvest stopped: None of the elements matching XPaths were found."
        --expect-saved none)

    # Behind the mandatory two-factor page, every family's last chunk answers "No Record Found":
    # each alert is accepted where it opens, so the next family's walk meets none, in both ways
    # of waiting.
    foreach(waits IN ITEMS page_waits fixed_pauses)
        set(waits_config)
        if(waits STREQUAL "fixed_pauses")
            set(waits_config --config FIXED_PAUSES=true)
        endif()
        harvest_e2e(every_last_chunk_without_records_${waits}
            --module all --from 01/05/2024 --to 08/05/2024 --families "outward inward others"
            --scenario [[{"two_factor": "mandatory", "empty_dates": [{"family": "outward", "date": "06/05/2024"}, {"family": "outward", "date": "07/05/2024"}, {"family": "outward", "date": "08/05/2024"}, {"family": "inward", "date": "06/05/2024"}, {"family": "inward", "date": "07/05/2024"}, {"family": "inward", "date": "08/05/2024"}, {"family": "others", "date": "06/05/2024"}, {"family": "others", "date": "07/05/2024"}, {"family": "others", "date": "08/05/2024"}]}]]
            ${waits_config}
            --expect-log "[INFO] - No records found for inward in chunk 06/05/2024 to 08/05/2024."
            --expect-log "[INFO] - No records found for others in chunk 06/05/2024 to 08/05/2024.")
    endforeach()

    # The portal ends the session after the second Go: the chunk's Export meets the login page.
    # The person logs in again (a new captcha and OTP), and the harvest goes on at that chunk.
    harvest_e2e(session_ended_mid_run
        --module outward --from 01/04/2024 --to 20/04/2024 --families outward
        --scenario [[{"end_session_after_go": [2]}]]
        --expect-log "[WARNING] - The portal ended the session during the harvest. Waiting for a new login.")

    harvest_e2e(range_alert_then_success
        --module inward --from 01/04/2024 --to 05/04/2024 --families inward
        --scenario [[{"range_alert_once": [{"family": "inward", "from": "01/04/2024", "to": "05/04/2024"}]}]]
        --expect-log "[WARNING] - Alert detected after clicking Go (attempt 1): Date range should not be more than 5 days."
        --expect-log "[INFO] - Retrying date inputs...")

    harvest_e2e(slow_download
        --module others --from 01/04/2024 --to 05/04/2024 --families others
        --scenario [[{"download_delay_ms": 4000, "rows_min": 30, "rows_max": 40}]])

    harvest_e2e(planted_download_untouched
        --module outward --from 01/04/2024 --to 05/04/2024 --families outward --plant-download)

    # A books register with one document left out, one total 500.00 higher and one document on
    # no e-way bill: the reconciliation puts each in its sheet and matches the rest.
    harvest_e2e(reconciles_with_the_books
        --module outward --from 01/04/2024 --to 10/04/2024
        --scenario [[{"rows_min": 2, "rows_max": 3}]] --books-outward)

    # The same books as a GSTR-1 return downloaded from the GST portal, with a credit note,
    # which the reconciliation lists apart.
    harvest_e2e(reconciles_with_a_gstr1_return
        --module outward --from 01/04/2024 --to 10/04/2024
        --scenario [[{"rows_min": 2, "rows_max": 3}]] --books-outward-gstr1)

    # The driver dies while the program waits for an export that never comes, so saving the
    # failed attempt's page is the first to find it gone (a WARNING, nothing saved), and the
    # next attempt's start check shuts the program down. The download limit leaves the test
    # time to kill the driver on a busy machine, and no more.
    harvest_e2e(driver_killed_during_harvest
        --module outward --from 01/04/2024 --to 20/04/2024 --kill-driver
        --config DOWNLOAD_WAIT_SECONDS=10
        --scenario [[{"export_never": [{"family": "outward", "from": "01/04/2024", "to": "05/04/2024"}]}]]
        --expect-log "[ERROR] - Error extracting table details (attempt 1): Excel export download timed out!"
        --expect-log "[WARNING] - Could not save the page for diagnosis (download): the browser did not answer:"
        --expect-log "[CRITICAL] - Chrome unreachable. Closing application.")

    # The chunk fails all three attempts, the last one on an export that never comes (the first
    # two on the portal's range alert, so the case waits out the download limit once, not three
    # times); Return on the Retry button fetches it in the same session, and the file comes out
    # as if it had never failed.
    harvest_e2e(retry_fetches_the_failed_chunk
        --module outward --from 01/04/2024 --to 12/04/2024 --families outward --retry
        --config DOWNLOAD_WAIT_SECONDS=5
        --scenario [[{"range_alert_once": [{"family": "outward", "from": "06/04/2024", "to": "10/04/2024", "times": 2}], "export_fails": [{"family": "outward", "from": "06/04/2024", "to": "10/04/2024", "times": 1}]}]]
        --expect-log "[WARNING] - Alert detected after clicking Go (attempt 2): Date range should not be more than 5 days."
        --expect-log "[ERROR] - Error extracting table details (attempt 3): Excel export download timed out!"
        --expect-log "[ERROR] - Failed date chunks (1): outward 06/04/2024 to 10/04/2024")

    # The portal refuses the range at every Go: the retry fails again, the button comes back.
    harvest_e2e(retry_that_fails_again
        --module inward --from 01/04/2024 --to 12/04/2024 --families inward --retry
        --scenario [[{"range_alert_once": [{"family": "inward", "from": "06/04/2024", "to": "10/04/2024", "times": 6}, {"family": "inward", "from": "11/04/2024", "to": "12/04/2024", "times": 3}]}]]
        --fail-chunk "inward 06/04/2024 10/04/2024"
        --expect-log "[ERROR] - Failed date chunks (2): inward 06/04/2024 to 10/04/2024"
        --expect-log "[ERROR] - Failed date chunks (1): inward 06/04/2024 to 10/04/2024")

    # The driver dies while the second chunk waits for its export: the first chunk's rows go
    # to the partial file, the complete file of an earlier run stays.
    harvest_e2e(driver_killed_keeps_the_fetched_rows
        --module outward --from 01/04/2024 --to 12/04/2024 --kill-driver-at 2
        --config DOWNLOAD_WAIT_SECONDS=10
        --scenario [[{"export_never": [{"family": "outward", "from": "06/04/2024", "to": "10/04/2024"}]}]]
        --plant-complete outward --expect-partial "outward 01/04/2024-05/04/2024"
        --expect-log "[CRITICAL] - Chrome unreachable. Closing application.")

    # Go takes 7 s for the third of four chunks: the program waits for the portal's answer,
    # whether it comes as a whole new page or only in the result area (an UpdatePanel).
    harvest_e2e(slow_go_whole_page
        --module outward --from 01/04/2024 --to 20/04/2024 --families outward
        --scenario [[{"slow_go": [{"family": "outward", "from": "11/04/2024", "to": "15/04/2024", "delay_ms": 7000}]}]])
    harvest_e2e(slow_go_update_panel
        --module outward --from 01/04/2024 --to 20/04/2024 --families outward
        --scenario [[{"update_panel": true, "slow_go": [{"family": "outward", "from": "11/04/2024", "to": "15/04/2024", "delay_ms": 7000}]}]])
    # The fixed pauses give the same files where the portal answers within them.
    harvest_e2e(fixed_pauses_same_files
        --module outward --from 01/04/2024 --to 20/04/2024 --families outward
        --config FIXED_PAUSES=true
        --scenario [[{"go_delay_ms": 1000}]])

    # The person closes the window while the second chunk downloads.
    harvest_e2e(window_closed_keeps_the_fetched_rows
        --module outward --from 01/04/2024 --to 12/04/2024 --close-at 2
        --scenario [[{"download_delay_ms": 4000}]]
        --plant-complete outward --expect-partial "outward 01/04/2024-05/04/2024")

    # Several accounts in one run, each a user of the simulator with rows of its own, and a
    # Secret Service of the test's own for the keyring's part.
    function(accounts_e2e name)
        add_test(NAME e2e_accounts_${name}
            COMMAND ${WITH_XVFB} ${CMAKE_SOURCE_DIR}/tests/with_secret_service.sh
                ${CMAKE_CURRENT_SOURCE_DIR}/harvest/run_accounts.sh
                --ewaybill $<TARGET_FILE:ewaybill> --sim $<TARGET_FILE:portal-sim>
                --window-tool $<TARGET_FILE:e2e_window_tool> ${ARGN})
        set_tests_properties(e2e_accounts_${name} PROPERTIES LABELS e2e TIMEOUT 600 PROCESSORS 1)
    endfunction()
    set(two_users [[{"users": [{"username": "alice", "password": "a1ice&Pw<7\"q"}, {"username": "bob", "password": "b0b-S3cret'x"}]}]])

    # Neither password is in the keyring afterwards: both came from the run file.
    accounts_e2e(own_families_and_ranges_in_own_folders
        --scenario ${two_users}
        --account [[outward,alice,a1ice&Pw<7"q,01/04/2024,10/04/2024]]
        --account [[inward,bob,b0b-S3cret'x,01/04/2024,05/04/2024]]
        --expect-events "login_ok alice 1" --expect-events "login_ok bob 1"
        --expect-keyring alice --expect-keyring bob
        --expect-log "[INFO] - Loaded from login3.txt: 2 accounts")

    # The refused OTP restarts alice's login only; bob logs in once.
    accounts_e2e(rejected_otp_restarts_the_first_account_only
        --scenario [[{"users": [{"username": "alice", "password": "a1ice&Pw<7\"q", "reject_first_otp": true}, {"username": "bob", "password": "b0b-S3cret'x"}]}]]
        --account [[outward,alice,a1ice&Pw<7"q,01/04/2024,05/04/2024]]
        --account [[inward,bob,b0b-S3cret'x,01/04/2024,05/04/2024]]
        --expect-events "otp_rejected alice 1" --expect-events "otp_ok alice 1"
        --expect-events "login_ok alice 2" --expect-events "otp_rejected bob 0"
        --expect-events "login_ok bob 1")

    # Both passwords are left empty: alice's is asked for and stored once the portal took it,
    # bob's comes from the keyring, under the portal's address with the "/" config.env lacks.
    accounts_e2e(empty_passwords_asked_and_from_the_keyring
        --scenario ${two_users} --url-without-slash
        --account [[outward,alice,,01/04/2024,05/04/2024]]
        --account [[inward,bob,,01/04/2024,05/04/2024]]
        --type-password [[alice a1ice&Pw<7"q]] --keyring-entry [[bob b0b-S3cret'x]]
        --expect-keyring [[alice a1ice&Pw<7"q]] --expect-keyring [[bob b0b-S3cret'x]]
        --expect-log "[INFO] - The keyring holds no password for alice."
        --expect-log "[INFO] - Password for alice stored in the keyring."
        --expect-log "[INFO] - Password for bob taken from the keyring.")

    # The portal refuses alice's password from the run file once: it is not sent again, the
    # person types hers into the panel, and it is stored, never written to the run file.
    accounts_e2e(refused_run_file_password_is_asked_once
        --scenario ${two_users}
        --account [[outward,alice,not-alice's,01/04/2024,05/04/2024]]
        --account [[inward,bob,b0b-S3cret'x,01/04/2024,05/04/2024]]
        --type-password [[alice a1ice&Pw<7"q]]
        --expect-keyring [[alice a1ice&Pw<7"q]] --expect-keyring bob
        --expect-events "login_failed alice 1" --expect-events "login_ok alice 1"
        --expect-events "login_failed bob 0" --expect-events "login_ok bob 1"
        --expect-log "[INFO] - Password for alice stored in the keyring.")

    # No Secret Service on the program's bus: bob's password is asked for, and kept nowhere.
    accounts_e2e(no_secret_service_asks_and_stores_nothing
        --scenario ${two_users} --no-secret-service
        --account [[outward,alice,a1ice&Pw<7"q,01/04/2024,05/04/2024]]
        --account [[inward,bob,,01/04/2024,05/04/2024]]
        --type-password [[bob b0b-S3cret'x]]
        --expect-keyring alice --expect-keyring bob
        --expect-log "[WARNING] - The system keyring cannot be reached: ")

    # SIGTERM while the second chunk downloads ends the run as the close button does: the
    # fetched rows go to the partial file and nothing the program started is left running. The
    # exit status is 128 + 15.
    # The download takes long enough that a busy machine still signals before it arrives.
    harvest_e2e(sigterm_keeps_the_fetched_rows
        --module outward --from 01/04/2024 --to 12/04/2024 --close-at 2 --close-by TERM
        --scenario [[{"download_delay_ms": 12000}]]
        --plant-complete outward --expect-partial "outward 01/04/2024-05/04/2024"
        --expect-log "[WARNING] - SIGTERM received: ending the run as when the window is closed")

    # Two runs in one home, the second with the first run's record (~/Orvane/ewaybill.db).
    # The dates are in 2024, so every chunk fetched today is settled.
    # The same run again takes every chunk from the record: no browser, no login, no Go,
    # and the same bytes.
    harvest_e2e(run_again_takes_settled_chunks_from_the_record
        --module outward --from 01/04/2024 --to 12/04/2024 --families outward
        --record-intact --second-scenario "{}" --expect-no-login --second-gos 0 --same-files
        --second-expect-once "[INFO] - Taken from the record: outward 01/04/2024 to 05/04/2024"
        --second-expect-once "[INFO] - Taken from the record: outward 06/04/2024 to 10/04/2024"
        --second-expect-once "[INFO] - Taken from the record: outward 11/04/2024 to 12/04/2024")

    # SIGKILL while the third of four chunks downloads: the record stays readable and holds
    # the first two, and the next run fetches only the other two.
    harvest_e2e(killed_run_resumes_with_the_missing_chunks
        --module outward --from 01/04/2024 --to 20/04/2024 --families outward --kill-at 3
        --scenario [[{"download_delay_ms": 4000}]] --second-scenario [[{"download_delay_ms": 4000}]]
        --record-intact --second-gos 2
        --second-expect-log "Resuming: 2 of 4 date chunks are in the record."
        --second-expect-once "[INFO] - Taken from the record: outward 01/04/2024 to 05/04/2024"
        --second-expect-once "[INFO] - Taken from the record: outward 06/04/2024 to 10/04/2024")

    # The record on a PostgreSQL server of the test's own: the second run is served from it.
    add_test(NAME e2e_harvest_run_again_from_a_postgresql_record
        COMMAND ${CMAKE_SOURCE_DIR}/tests/with_postgresql.sh ${WITH_XVFB}
            ${CMAKE_CURRENT_SOURCE_DIR}/harvest/run_harvest.sh
            --ewaybill $<TARGET_FILE:ewaybill> --sim $<TARGET_FILE:portal-sim>
            --window-tool $<TARGET_FILE:e2e_window_tool>
            --module outward --from 01/04/2024 --to 12/04/2024 --families outward
            --record-on-server --second-scenario "{}" --expect-no-login --second-gos 0 --same-files
            --second-expect-once "[INFO] - Taken from the record: 3 of 3 date chunks")
    set_tests_properties(e2e_harvest_run_again_from_a_postgresql_record PROPERTIES LABELS e2e
        TIMEOUT 900 PROCESSORS 1)

    # The portal's rows change between two runs that fetch every chunk: a status, a
    # validity, a row gone and a row new, in two families; the changes file lists them.
    set(statuses [[{"status_column": true, "rows_min": 2, "rows_max": 3}]])
    harvest_e2e(changed_rows_in_the_changes_file
        --module all --from 01/04/2024 --to 10/04/2024 --families "outward inward others"
        --config FETCH_ALL=true --record-intact --scenario ${statuses}
        --second-scenario [[{"status_column": true, "rows_min": 2, "rows_max": 3, "row_changes": [
            {"family": "outward", "date": "02/04/2024", "row": 1, "change": "status", "value": "Cancelled"},
            {"family": "outward", "date": "02/04/2024", "row": 2, "change": "validity", "value": "25/04/2024 11:59:00 PM"},
            {"family": "outward", "date": "07/04/2024", "row": 2, "change": "gone"},
            {"family": "others", "date": "03/04/2024", "change": "new"},
            {"family": "others", "date": "08/04/2024", "row": 1, "change": "status", "value": "Rejected"}]}]]
        --second-gos 6 --expect-changes)

    # The longest runs start first (COST: seconds on two cores), so that the whole-program
    # tests do not end on one of them alone; ctest orders by COST until it has timings of its
    # own.
    foreach(name_cost IN ITEMS harvest_every_last_chunk_without_records_fixed_pauses:95
            harvest_fixed_pauses_same_files:60 harvest_killed_run_resumes_with_the_missing_chunks:52
            harvest_changed_rows_in_the_changes_file:46 harvest_export_never_arrives:42
            accounts_refused_run_file_password_is_asked_once:42
            accounts_rejected_otp_restarts_the_first_account_only:40)
        string(REPLACE ":" ";" name_cost ${name_cost})
        list(GET name_cost 0 name)
        list(GET name_cost 1 cost)
        set_tests_properties(e2e_${name} PROPERTIES COST ${cost})
    endforeach()
endif()
