// A small demo hotel for the stand-in database: ten rooms on extensions 201 to 210, five
// guests staying and two who have left, their bills, payments and the hotel's services.
// docs/hotel.md lists which room, extension, stay and guest is which.

/* Room types */
Insert Into [unitTypes] ([unit_type], [name_a], [name_e]) Values (1, N'غرفة مفردة', 'Single room');
Insert Into [unitTypes] ([unit_type], [name_a], [name_e]) Values (2, N'غرفة مزدوجة', 'Double room');
Insert Into [unitTypes] ([unit_type], [name_a], [name_e]) Values (3, N'جناح', 'Suite');

/* Room statuses: 1 vacant, 2 occupied, 3 out of order */
Insert Into [LStatus] ([status_id]) Values (1);
Insert Into [LStatus] ([status_id]) Values (2);
Insert Into [LStatus] ([status_id]) Values (3);

/* Rooms 101 .. 110 on extensions 201 .. 210 */
Insert Into [Units] ([unit_id], [unit_type], [status_id], [Phone_ext]) Values ('101', 1, 2, 201);
Insert Into [Units] ([unit_id], [unit_type], [status_id], [Phone_ext]) Values ('102', 1, 2, 202);
Insert Into [Units] ([unit_id], [unit_type], [status_id], [Phone_ext]) Values ('103', 1, 1, 203);
Insert Into [Units] ([unit_id], [unit_type], [status_id], [Phone_ext]) Values ('104', 2, 1, 204);
Insert Into [Units] ([unit_id], [unit_type], [status_id], [Phone_ext]) Values ('105', 2, 2, 205);
Insert Into [Units] ([unit_id], [unit_type], [status_id], [Phone_ext]) Values ('106', 2, 1, 206);
Insert Into [Units] ([unit_id], [unit_type], [status_id], [Phone_ext]) Values ('107', 3, 2, 207);
Insert Into [Units] ([unit_id], [unit_type], [status_id], [Phone_ext]) Values ('108', 3, 2, 208);
Insert Into [Units] ([unit_id], [unit_type], [status_id], [Phone_ext]) Values ('109', 2, 3, 209);
Insert Into [Units] ([unit_id], [unit_type], [status_id], [Phone_ext]) Values ('110', 1, 1, 210);

/* Guests */
Insert Into [customers] ([cust_id], [cust_name]) Values (1, 'Omar Haddad');
Insert Into [customers] ([cust_id], [cust_name]) Values (2, 'Layla Nasser');
Insert Into [customers] ([cust_id], [cust_name]) Values (3, N'خالد العتيبي');
Insert Into [customers] ([cust_id], [cust_name]) Values (4, 'Sarah Collins');
Insert Into [customers] ([cust_id], [cust_name]) Values (5, 'Yusuf Rahman');
Insert Into [customers] ([cust_id], [cust_name]) Values (6, N'نورة السبيعي');
Insert Into [customers] ([cust_id], [cust_name]) Values (7, 'Daniel Weber');
Insert Into [customers] ([cust_id], [cust_name]) Values (8, 'Mona Saleh');

/* Stays with their room charges: 230 .. 234 current, 220 and 221 checked out */
Insert Into [bills_b] ([bill_ID], [unit_id], [cust_id], [Date_In], [Date_Out], [checked_out], [Cost]) Values (230, '105', 1, 20151210, 20151215, 0, 1250);
Insert Into [bills_b] ([bill_ID], [unit_id], [cust_id], [Date_In], [Date_Out], [checked_out], [Cost]) Values (231, '101', 2, 20151211, 20151214, 0, 540);
Insert Into [bills_b] ([bill_ID], [unit_id], [cust_id], [Date_In], [Date_Out], [checked_out], [Cost]) Values (232, '102', 3, 20151208, 20151218, 0, 1800);
Insert Into [bills_b] ([bill_ID], [unit_id], [cust_id], [Date_In], [Date_Out], [checked_out], [Cost]) Values (233, '107', 4, 20151212, 20151213, 0, 900);
Insert Into [bills_b] ([bill_ID], [unit_id], [cust_id], [Date_In], [Date_Out], [checked_out], [Cost]) Values (234, '108', 7, 20151205, 20151219, 0, 11200);
Insert Into [bills_b] ([bill_ID], [unit_id], [cust_id], [Date_In], [Date_Out], [checked_out], [Cost]) Values (220, '105', 5, 20151101, 20151105, 1, 1000);
Insert Into [bills_b] ([bill_ID], [unit_id], [cust_id], [Date_In], [Date_Out], [checked_out], [Cost]) Values (221, '103', 6, 20151120, 20151122, 1, 360);

/* Bill headers, as the hotel product last calculated them */
Insert Into [Bills_a] ([Bill_id], [Checked_out], [Total_cost], [Special_disc], [Credits]) Values (230, 0, 1250, 0, 500);
Insert Into [Bills_a] ([Bill_id], [Checked_out], [Total_cost], [Special_disc], [Credits]) Values (231, 0, 631, 0, 250);
Insert Into [Bills_a] ([Bill_id], [Checked_out], [Total_cost], [Special_disc], [Credits]) Values (232, 0, 1800, 0, 0);
Insert Into [Bills_a] ([Bill_id], [Checked_out], [Total_cost], [Special_disc], [Credits]) Values (233, 0, 900, 0, 900);
Insert Into [Bills_a] ([Bill_id], [Checked_out], [Total_cost], [Special_disc], [Credits]) Values (234, 0, 11000, 200, 0);
Insert Into [Bills_a] ([Bill_id], [Checked_out], [Total_cost], [Special_disc], [Credits]) Values (220, 1, 1035, 0, 1035);
Insert Into [Bills_a] ([Bill_id], [Checked_out], [Total_cost], [Special_disc], [Credits]) Values (221, 1, 360, 0, 360);

/* Service lines entered at the hotel: two dinners for stay 231, a laundry line for stay 220 */
Insert Into [Bills_c] ([Bill_id], [Row_id], [Service_id], [Service_date], [Service_dateH], [Service_time], [Qty], [Cost], [User_id], [RefServiceID]) Values (231, 1, 1, 20151212, 14370301, 2015, 2, 45.5, 1, NULL);
Insert Into [Bills_c] ([Bill_id], [Row_id], [Service_id], [Service_date], [Service_dateH], [Service_time], [Qty], [Cost], [User_id], [RefServiceID]) Values (220, 1, 2, 20151103, 14370121, 1030, 1, 35, 1, NULL);

/* Payments (type 1), refunds (type 2) and other vouchers (type 5 and above, not payments) */
Insert Into [Vouchers] ([Voucher_id], [Bill_id], [Voucher_Type], [Credits], [Debits], [Deleted]) Values (1, 230, 1, 500, 0, 0);
Insert Into [Vouchers] ([Voucher_id], [Bill_id], [Voucher_Type], [Credits], [Debits], [Deleted]) Values (2, 230, 1, 100, 0, 1);
Insert Into [Vouchers] ([Voucher_id], [Bill_id], [Voucher_Type], [Credits], [Debits], [Deleted]) Values (3, 230, 5, 75, 0, 0);
Insert Into [Vouchers] ([Voucher_id], [Bill_id], [Voucher_Type], [Credits], [Debits], [Deleted]) Values (4, 231, 1, 300, 0, 0);
Insert Into [Vouchers] ([Voucher_id], [Bill_id], [Voucher_Type], [Credits], [Debits], [Deleted]) Values (5, 231, 2, 0, 50, 0);
Insert Into [Vouchers] ([Voucher_id], [Bill_id], [Voucher_Type], [Credits], [Debits], [Deleted]) Values (6, 233, 1, 900, 0, 0);
Insert Into [Vouchers] ([Voucher_id], [Bill_id], [Voucher_Type], [Credits], [Debits], [Deleted]) Values (7, 220, 1, 1035, 0, 0);
Insert Into [Vouchers] ([Voucher_id], [Bill_id], [Voucher_Type], [Credits], [Debits], [Deleted]) Values (8, 221, 1, 360, 0, 0);

/* List 5: the hotel's services; list 6: payment methods (item 4 is no service) */
Insert Into [Lists] ([List_id], [Item_id], [Name_a], [Name_e]) Values (5, 1, N'مطعم', 'Restaurant');
Insert Into [Lists] ([List_id], [Item_id], [Name_a], [Name_e]) Values (5, 2, N'مغسلة', 'Laundry');
Insert Into [Lists] ([List_id], [Item_id], [Name_a], [Name_e]) Values (5, 3, N'هاتف', 'Telephone');
Insert Into [Lists] ([List_id], [Item_id], [Name_a], [Name_e]) Values (6, 1, N'نقدا', 'Cash');
Insert Into [Lists] ([List_id], [Item_id], [Name_a], [Name_e]) Values (6, 4, N'بطاقة', 'Card');
